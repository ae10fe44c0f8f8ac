// The generator window under the offscreen platform: what it shows, the level and range
// fields, the I/Q range flip, a waveform stroke drawn with the mouse, a script change shown at
// once, and a waveform file made by sox loaded through the real dialog and saved back.
#include "engine/ui/generator_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../script/script_test_support.h"
#include "engine/generator_script.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine_test_support.h"
#include "script/handler_registry.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"

namespace generator_window_test {

namespace {

// Operates the real generator window with simulated typing, clicks and mouse strokes, and compares
// its widgets with the settings in UConfig. Edits in the window go straight into UConfig, while
// values written to UConfig directly appear after UpdateControls. Script commands reach the window
// through the refresh hook. The slider range and the I/Q setting are fixed before the form is
// built, so each test starts from 0 to 5000 Hz. The form must be deleted before the interpreter
// and the engine are shut down.
class GeneratorWindow : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        UConfig.FSliderMin = 0;
        UConfig.FSliderMax = 5000;
        UConfig.Generator.IQOutput = 0;
        form = new TGeneratorForm();
        form->show();
    }
    void TearDown() override
    {
        delete form;
        // Deleting the form must also clear the global pointer and the hook, or a later script
        // command would call into a window that is gone.
        EXPECT_EQ(GeneratorForm, nullptr);
        EXPECT_EQ(GENERATOR_WindowRefreshHook, nullptr);
        CLI_RegisterHandler("generator", nullptr, 0);
        CLI_Exit();
        EngineTest::TearDown();
    }
    // The background colour of a field, which is where the result of the range check shows.
    static QColor Base(const QLineEdit* e) { return e->palette().color(QPalette::Base); }

    TGeneratorForm* form = nullptr;
};

TEST_F(GeneratorWindow, ShowsTheSettingsAndMendsBadWaveforms)
{
    EXPECT_EQ(form->windowTitle().toStdString(), "Test Tone Generators");
    // 7 and -3 are no valid waveforms. UpdateControls must set them to 0 in the settings
    // themselves, not just show "sine".
    UConfig.Generator.Osc[1].Wave = 7;
    UConfig.Generator.AmModWave = -3;
    UConfig.Generator.Osc[0].SinFreq = 1000.0;
    UConfig.StartSignalGenerator = 1;
    form->UpdateControls();
    EXPECT_EQ(form->Cb_Waveform[1]->currentText().toStdString(), "sine");
    EXPECT_EQ(UConfig.Generator.Osc[1].Wave, 0);
    EXPECT_EQ(UConfig.Generator.AmModWave, 0);
    EXPECT_EQ(form->Ed_Freq[0]->text().toStdString(), "1000");
    EXPECT_EQ(form->ScrBar_freq[0]->value(), 10000);  // a tenth of a hertz per step over 0..5000
    // The default amplitude of 0.1 is shown in decibels: 20 * log10(0.1) = -20.
    EXPECT_EQ(form->Ed_SinAmpl[0]->text().toStdString(), "-20");
    EXPECT_EQ(form->Pnl_OnOff->text().toStdString(), "Turn Off");
    // The button names what the next click does, so its text is the opposite of the present state.
    QTest::mouseClick(form->Pnl_OnOff, Qt::LeftButton);
    EXPECT_EQ(UConfig.StartSignalGenerator, 0);
    EXPECT_EQ(form->Pnl_OnOff->text().toStdString(), "Turn ON");
}

TEST_F(GeneratorWindow, LevelFieldsTakeWholeDecibelsOnly)
{
    // Setting the text from code emits textChanged but not textEdited, and the setting has to
    // follow without Enter or a change of focus.
    form->Ed_SinAmpl[2]->setText("-6.5");
    EXPECT_NEAR(UConfig.Generator.Osc[2].SinAmpl, 0.01, 1e-12);  // no integer: -40 dB
    form->Ed_SinAmpl[2]->setText("-6");
    EXPECT_NEAR(UConfig.Generator.Osc[2].SinAmpl, std::pow(10.0, -6.0 / 20.0), 1e-12);
    // An edit also marks the oscillator's parameters as changed.
    EXPECT_EQ(UConfig.Generator.Osc[2].ParamsChanged, 1);
}

TEST_F(GeneratorWindow, FrequencyFieldAndSliderFollowEachOther)
{
    form->Ed_Freq[1]->setText("2.5k");
    EXPECT_DOUBLE_EQ(UConfig.Generator.Osc[1].SinFreq, 2500.0);
    // At ten steps per hertz, 2500 Hz is position 25000; in the other direction 12345 is 1234.5
    // Hz.
    EXPECT_EQ(form->ScrBar_freq[1]->value(), 25000);
    form->ScrBar_freq[1]->setValue(12345);
    EXPECT_DOUBLE_EQ(UConfig.Generator.Osc[1].SinFreq, 1234.5);
    EXPECT_EQ(form->Ed_Freq[1]->text().toStdString(), "1234.5");
    form->Ed_Freq[1]->setText("1e12");  // far beyond the range: the slider stops at its end
    EXPECT_EQ(form->ScrBar_freq[1]->value(), form->ScrBar_freq[1]->maximum());
}

TEST_F(GeneratorWindow, RangeFieldsClampAndColour)
{
    // The normal background depends on the palette in use, so it is read before the first edit
    // instead of being written as a constant.
    const QColor normal = Base(form->Ed_FreqMax);
    // The minimum is 0 as well, so the range is empty: the field turns yellow and the sliders have
    // no travel left.
    form->Ed_FreqMax->setText("0");
    EXPECT_EQ(Base(form->Ed_FreqMax), QColor(Qt::yellow));
    EXPECT_EQ(form->ScrBar_freq[0]->maximum(), 0);
    // The upper limit is half the sample rate of node 15, asked for here because the test does not
    // set that rate itself.
    const double half = SOUND_GetNodeSampleRate(15) / 2.0;
    form->Ed_FreqMax->setText("1e9");
    EXPECT_EQ(Base(form->Ed_FreqMax), QColor(255, 191, 191));
    // The setting is a whole number, so a fraction in half the rate is cut off.
    EXPECT_EQ(UConfig.FSliderMax, static_cast<int32_t>(half));
    form->Ed_FreqMax->setText("3000");
    EXPECT_EQ(Base(form->Ed_FreqMax), normal);
    EXPECT_EQ(UConfig.FSliderMax, 3000);
    EXPECT_EQ(form->ScrBar_freq[2]->maximum(), 30000);
}

TEST_F(GeneratorWindow, FrequencySliderLabelOpensTheOptionsPage)
{
    QTest::mouseClick(form->findChild<QLabel*>("Label5"), Qt::LeftButton);
    // The page is compared by its object name, so the check does not depend on the order of the
    // tabs.
    EXPECT_EQ(form->PageControl->currentWidget()->objectName().toStdString(), "TS_Options");
}

TEST_F(GeneratorWindow, IqOutputFlipsTheRange)
{
    form->Ed_FreqMin->setText("0");
    form->Ed_FreqMax->setText("5000");
    // Turning I/Q on mirrors the maximum into the minimum, 5000 giving -5000; turning it off
    // brings the minimum back to 0. Field and setting must agree both times.
    QTest::mouseClick(form->Chk_IQOutput, Qt::LeftButton);
    EXPECT_EQ(UConfig.Generator.IQOutput, 1);
    EXPECT_EQ(form->Ed_FreqMin->text().toStdString(), "-5000");
    EXPECT_EQ(UConfig.FSliderMin, -5000);
    QTest::mouseClick(form->Chk_IQOutput, Qt::LeftButton);
    EXPECT_EQ(UConfig.Generator.IQOutput, 0);
    EXPECT_EQ(form->Ed_FreqMin->text().toStdString(), "0");
    EXPECT_EQ(UConfig.FSliderMin, 0);
}

TEST_F(GeneratorWindow, LinesStrokeAcrossTheImageWritesEveryPoint)
{
    // The image is on this page and is not visible until the page is current, which is asserted
    // below before the stroke.
    form->PageControl->setCurrentIndex(1);
    form->CB_AWFEditMode->setCurrentIndex(1);  // "Lines"
    SOUND_ClearArbitraryWaveform(1024);
    for (float& v : SOUND_ArbitraryWaveform) v = 5.0f;
    QWidget* image = form->Img_ArbWave;
    const int w = image->width(), h = image->height();
    // The editor draws nothing on an image only 8 pixels wide, so a smaller layout would make the
    // later checks fail for the wrong reason.
    ASSERT_GT(w, 8);
    ASSERT_GT(h, 8);
    ASSERT_TRUE(image->isVisible());
    // QTest takes the point (0, 0) for "the centre": the stroke starts one pixel down.
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(0, 1));
    // No mouse move is sent in between: the line has to run from the point of the press to the
    // point of the release.
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(w - 1, h - 1));
    for (int i = 0; i < 1024; ++i) ASSERT_LE(std::fabs(SOUND_ArbitraryWaveform[i]), 1.0f) << i;
    // The stroke starts in row 1, and one row is worth 2 / (h - 1). With a height of 101 the first
    // point would be 1 - 0.02 = 0.98.
    EXPECT_NEAR(SOUND_ArbitraryWaveform[0], 1.0 - 2.0 / (h - 1), 1e-6);
    EXPECT_NEAR(SOUND_ArbitraryWaveform[1023], -1.0, 0.01);
}

TEST_F(GeneratorWindow, ScriptChangeIsShownAtOnce)
{
    ASSERT_EQ(GENERATOR_RegisterScriptHandler(), 0);
    // UpdateControls is not called here, so the new text can only come from the refresh that the
    // command triggers.
    EXPECT_EQ(script_test::Execute("gen[1].freq=777"), 0);
    EXPECT_EQ(form->Ed_Freq[1]->text().toStdString(), "777");
}

// sox makes a short wave file; the real open dialog is answered with its name; the saved
// waveform reads back through sox.
TEST_F(GeneratorWindow, WaveFileLoadedThroughTheDialogAndSavedForSox)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gen_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "ramp.wav").string();
    // At 8000 samples per second, one period of 80 Hz is 100 samples, so the file holds exactly
    // one sawtooth cycle.
    const std::string command = "sox -r 8000 -n -c 1 -b 16 '" + in + "' synth 100s sawtooth 80 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The answer must be arranged before the click, because the click does not return until the
    // modal dialog has closed.
    test_support::WhenModal<QFileDialog>([in](QFileDialog* d) {
        d->selectFile(QString::fromStdString(in));
        // QFileDialog declares accept as protected, while it is public in QDialog. The call
        // through the base class is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
    });
    QTest::mouseClick(form->Btn_LoadAWF, Qt::LeftButton);
    EXPECT_EQ(SOUND_ArbitraryWaveformLength, 100);
    EXPECT_EQ(form->Lab_ArbWaveInfo->text().toStdString(), "Loaded 100 samples from file.");
    // Loading also stores the file name and sets the flag beside it, so the settings record where
    // the waveform came from.
    EXPECT_EQ(std::string(UConfig.Generator.ArbitraryWaveformFile), in);
    EXPECT_EQ(UConfig.Generator.LoadAWFromFile, 1);

    const std::string out = (dir / "saved.wav").string();
    test_support::WhenModal<QFileDialog>([out](QFileDialog* d) {
        d->selectFile(QString::fromStdString(out));
        static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
    });
    QTest::mouseClick(form->Btn_SaveAWF, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(out));
    // With these options sox prints only the number of samples, which goes through a text file to
    // be read back. 100 means that saving neither lost nor added any.
    const std::string query = "sox --i -s '" + out + "' > '" + (dir / "n.txt").string() + "'";
    ASSERT_EQ(std::system(query.c_str()), 0);
    FILE* f = std::fopen((dir / "n.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    long samples = 0;
    EXPECT_EQ(std::fscanf(f, "%ld", &samples), 1);
    std::fclose(f);
    EXPECT_EQ(samples, 100);
    std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace generator_window_test
