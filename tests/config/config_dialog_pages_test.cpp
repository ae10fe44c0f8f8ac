// The configuration dialog's audio, server, memory, file-name, audio-file and system pages
// through their real controls: the device lists over a test asoundrc, the marks and messages of
// names that match nothing, the rate grid and its calibrator, the server check and its file
// dialogs, the memory limits and line counts, relative names, the recorder, the time zone, the
// A/D range calibration, and a round trip of the pages through saved files into a new dialog.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "config/sample_rates.h"
#include "devices/asio_wrap.h"
#include "devices/asio_wrap_jack_server.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_history.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "engine/file_servers.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "media/audio_file_io.h"
#include "platform/instance_info.h"
#include "support/alsa_config.h"
#include "support/scoped_environment.h"
#include "util/input_dialog.h"
#include "util/ui/check_list_dialog.h"
#include "util/ui/input_dialog_window.h"
#include "util/ui/yes_no_dialog.h"
#include "util/units.h"

#include "config_dialog_fixture.h"

namespace config_dialog_pages_test {

namespace {

using namespace config_dialog_test;
using test_support::ScopedAlsaConfig;
using test_support::ScopedEnvironment;
using test_support::TempDir;
using test_support::WhenModal;

// PCMs that ALSA's hints list, named with numbers and parentheses as sound cards are.
std::string ListedPcm(const std::string& name)
{
    // The quotes let a name hold spaces and parentheses. The null type needs no hardware behind
    // it, and the hint block with "show on" is what puts the PCM into ALSA's list of device names.
    return "pcm.\"" + name + "\" { type null hint { show on description \"" + name + "\" } }\n";
}

// The dialog fixture with short ways to the message memo and the calibration grid. Tests write the
// global records MConfig and UConfig, call Refresh() to bring them into the controls, and then
// look at the controls, or go the other way through Type() and Apply().
class ConfigPages : public ConfigDialog {
protected:
    // An empty memo gives a list with one empty string, not an empty list, so a check of the line
    // count has to allow for that.
    QStringList Memo() { return Find<QPlainTextEdit>("Memo_Messages")->toPlainText().split('\n'); }
    // Compares whole lines: a part of a message does not count as found. Tests that look for a
    // fragment search the memo's plain text instead.
    bool MemoHas(const QString& line) { return Memo().contains(line); }
    QTableWidget* Grid() { return Find<QTableWidget>("SG_SampleRateCalib"); }
    // Re-shows the dialog from the records.
    void Refresh()
    {
        // Cleared first, so that a message found after a refresh comes from this fill and not from
        // an earlier one.
        Find<QPlainTextEdit>("Memo_Messages")->clear();
        dialog_->UpdateControls(0, 0);
    }
};

// ---- Audio I/O: the device lists ----

TEST_F(ConfigPages, TheInputListMatchesExactlyNearlyOrNotAtAll)
{
    // In the third name the parentheses stand the wrong way round, with "x" between ")" and "(".
    // It is there for the last case below, where "x" must not be taken for a name in parentheses.
    ScopedAlsaConfig alsa(ListedPcm("first") + ListedPcm("Line In (USB Audio)") + ListedPcm("a)x(b"));
    auto* box = Find<QComboBox>("CB_SoundInputDevice");
    // The numbers count in ALSA's list: find where the test's names stand.
    Refresh();
    // Matched by its end because each entry starts with its number in ALSA's list, which depends
    // on what else the machine has.
    const int usb = box->findText("Line In (USB Audio)", Qt::MatchEndsWith);
    ASSERT_GE(usb, 0) << "the test asoundrc's PCMs are not listed";
    const QString exact = box->itemText(usb);
    // The text before the first space is the number: "7 Line In (USB Audio)" would give 7.
    const int number = exact.section(' ', 0, 0).toInt();

    // The exact entry text, number included, is the one case that leaves the box without a colour
    // mark, which reads as -1.
    std::strcpy(MConfig.AudioInputDeviceOrDriver, exact.toUtf8().constData());
    Refresh();
    EXPECT_EQ(box->currentIndex(), usb);
    EXPECT_EQ(CfgMarkOf(box), -1);

    // Stored as number + 1: found by its name, yellow, with the warning.
    const std::string moved = std::to_string(number + 1) + " Line In (USB Audio)";
    std::strcpy(MConfig.AudioInputDeviceOrDriver, moved.c_str());
    Refresh();
    EXPECT_EQ(box->currentIndex(), usb);
    EXPECT_EQ(CfgMarkOf(box), CFGDLG_YELLOW);
    EXPECT_TRUE(MemoHas(QString("Warning: \"%1\" doesn't EXACTLY match any detected device.").arg(moved.c_str())));

    // The name in parentheses selects the entry.
    std::strcpy(MConfig.AudioInputDeviceOrDriver, "USB Audio");
    Refresh();
    EXPECT_EQ(box->currentIndex(), usb);

    // Nothing fits: the name stays, light red, with the error line; ")(" gives no match.
    for (const char* name : {"9 No Such Card", "x"}) {
        std::strcpy(MConfig.AudioInputDeviceOrDriver, name);
        Refresh();
        EXPECT_EQ(box->currentText(), name);
        EXPECT_EQ(CfgMarkOf(box), CFGDLG_LIGHT_RED) << name;
        EXPECT_TRUE(MemoHas(QString("Error: \"%1\" doesn't match ANY of the detected devices.").arg(name))) << name;
    }
    // Apply keeps the name that matched nothing.
    Apply();
    // "x" was the last name of the loop, so it is the one that must still be stored.
    EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, "x");
}

TEST_F(ConfigPages, TheListsOfferReceiversPortsDriversAndExtraDevices)
{
    ScopedAlsaConfig alsa(ListedPcm("first"));
    // Device and parameters belong together by their index: as the input's name equals the device
    // in slot 3, the parameter field must show "gain=3" from slot 3.
    std::strcpy(MConfig.ExtraInputDev[3], "/opt/x/libextio.so");
    std::strcpy(MConfig.ExtraInputPar[3], "gain=3");
    std::strcpy(MConfig.AudioInputDeviceOrDriver, "/opt/x/libextio.so");
    std::strcpy(MConfig.ExtraOutputDev[0], "/opt/x/libout.so");
    Refresh();
    auto* in = Find<QComboBox>("CB_SoundInputDevice");
    QStringList items;
    for (int i = 0; i < in->count(); ++i) items << in->itemText(i);
    EXPECT_EQ(items.first(), "-1 Default WAVE input");
    for (const char* entry : {"SDR-IQ / SDR-14", "Perseus", "/opt/x/libextio.so"}) EXPECT_TRUE(items.contains(entry)) << entry;
    // Driver entries carry the prefix "A: ". Which drivers exist depends on the machine, so one
    // such entry is enough.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const QString& s) { return s.startsWith("A: "); }));
    EXPECT_EQ(in->currentText(), "/opt/x/libextio.so");
    EXPECT_EQ(Find<QLineEdit>("Ed_InputDrvParams")->text(), "gain=3");
    auto* out = Find<QComboBox>("CB_SoundOutputDevice");
    EXPECT_EQ(out->itemText(0), "None (no audio output at all)");
    EXPECT_GE(out->findText("/opt/x/libout.so"), 0);
    // Choosing another extra device shows its parameters; the device counts as changed.
    in->setCurrentIndex(in->findText("SDR-IQ / SDR-14"));
    // The bold caption of Apply is how the dialog shows that something has changed and is not
    // stored yet.
    EXPECT_TRUE(Find<QPushButton>("Btn_Apply")->font().bold());
}

TEST_F(ConfigPages, AJackServersPortsSetTheChannelCountAndMasks)
{
    test_support::JackTestServer server;  // holds the program's turn at JACK until it is gone
    if (server.Failed()) GTEST_SKIP() << "no JACK server: " << server.Why();
    AsioWrap_Exit();  // the driver list is read again, with the test's server in it
    // The check list that the click below brings up is created here and removed at the end of the
    // test, while the dialog still exists.
    CHKLIST_CreateForm(dialog_.get());
    const std::string name = "A: " + server.Name();
    std::strcpy(MConfig.AudioInputDeviceOrDriver, name.c_str());
    // Starts with one channel and a mask with just the first bit set, so both must change when a
    // second port is checked.
    MConfig.ASIOInputSelector = 1;
    UConfig.ADC_Channels = 1;
    Refresh();
    auto* box = Find<QComboBox>("CB_SoundInputDevice");
    EXPECT_EQ(box->currentText().toStdString(), name);
    EXPECT_EQ(CfgMarkOf(box), -1);
    int ports = 0;
    // Set up before the click, because the click does not return until the modal form is closed.
    // The count is carried out through the reference: it stays 0 if the form never came up, and
    // the ASSERT below then stops the test.
    WhenModal<TChkListF>([&ports](TChkListF* form) {
        EXPECT_EQ(form->windowTitle(), "Select ASIO input channels");
        EXPECT_FALSE(form->Btn_Extra->isVisible());  // a JACK server has no control panel to open
        ports = form->Clb->count();
        for (int i = 0; i < form->Clb->count() && i < 2; ++i) form->Clb->item(i)->setCheckState(Qt::Checked);
        form->Btn_OK->click();
    });
    Click("Btn_AudioInControl");
    ASSERT_GE(ports, 2);
    EXPECT_EQ(UConfig.ADC_Channels, 2);
    // One bit for each checked port: the first two give 1 + 2 = 3, and the channel count follows
    // as 2.
    EXPECT_EQ(MConfig.ASIOInputSelector, 3);
    EXPECT_EQ(Find<QLineEdit>("Ed_NumInputChannels")->text(), "2");
    CHKLIST_RemoveForm();
    // Drops the driver list again, so that later tests do not find the server of this one in it.
    AsioWrap_Exit();
}

TEST_F(ConfigPages, AReceiverInputSwitchesTheOutputToItsOwnRate)
{
    // All three settings start at a value that the switch has to change: 0 to 1, 1 to 0, and 7000
    // to 48000. No Apply follows, so they must be written as soon as the input's name changes.
    UConfig.UseDifferentOutputSR = 0;
    UConfig.ResampleToNominalOutputSR = 1;
    UConfig.NominalOutputSampleRate = 7000;
    Find<QComboBox>("CB_SoundInputDevice")->setEditText("Perseus");
    EXPECT_EQ(UConfig.UseDifferentOutputSR, 1);
    EXPECT_EQ(UConfig.ResampleToNominalOutputSR, 0);
    EXPECT_EQ(UConfig.NominalOutputSampleRate, 48000);
    EXPECT_TRUE(Find<QCheckBox>("Chk_UseDifferentOutputSR")->isChecked());
    EXPECT_TRUE(Find<QLineEdit>("Ed_NominalOutputSR")->isEnabled());
}

TEST_F(ConfigPages, TypedChannelCountsAreHeldToTheirLimitsAndMarked)
{
    for (const char* text : {"0", "9"}) {
        Type("Ed_NumInputChannels", text);
        Apply();
        // The accepted range is 1 to 4: "0" is raised to 1 and "9" is lowered to 4. A corrected
        // value is still stored, but marked and reported as an error.
        EXPECT_EQ(UConfig.ADC_Channels, text[0] == '0' ? 1 : 4);
        EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_NumInputChannels")), CFGDLG_LIGHT_RED);
        EXPECT_TRUE(dialog_->ApplyError());
        EXPECT_TRUE(MemoHas("Warning: Some parameters were corrected !"));
    }
    // A valid count has to remove both the mark and the error left by the loop above, so neither
    // may stick from one Apply to the next.
    Type("Ed_NumInputChannels", "2");
    Apply();
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_NumInputChannels")), -1);
    EXPECT_FALSE(dialog_->ApplyError());
}

TEST_F(ConfigPages, ATypedChannelCountSetsTheChannelButtonsCaption)
{
    // An arbitrary caption first, so that the expected text can come only from the typing and not
    // from an earlier fill.
    Find<QPushButton>("Btn_ModifyWhat")->setText("x");
    Type("Ed_NumInputChannels", "1");
    EXPECT_EQ(Find<QPushButton>("Btn_ModifyWhat")->text(), "Shown: Settings for Analyser 1, channel 1 (L)");
    EXPECT_TRUE(Find<QPushButton>("Btn_Apply")->font().bold());
}

TEST_F(ConfigPages, TheMixerButtonStartsTheVolumeControl)
{
    // A volume control of our own on PATH records how it was called.
    TempDir bin;
    const std::string record = bin.file("called.txt");
    const std::string script = bin.file("pavucontrol");
    // The script writes its arguments into the record file, so the mere existence of that file
    // shows that the program was started.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << record << "'\n";
    // Without the execute permission the script could not be started by its name.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The test's folder stands first, so its script is found before an installed pavucontrol. The
    // old PATH is kept behind it, and the null check is needed because a std::string must not be
    // built from a null pointer.
    ScopedEnvironment path("PATH", bin.path() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : ""));
    Find<QComboBox>("CB_SoundInputDevice")->setEditText("-1 Default WAVE input");
    Click("Btn_AudioInControl");
    // The volume control runs as a process of its own, so its file appears some time after the
    // click; the test waits up to ten seconds.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }, 10000));
    // Removed so that the second wait can be met only by the call from the output's button.
    std::filesystem::remove(record);
    Find<QComboBox>("CB_SoundOutputDevice")->setEditText("None (no audio output at all)");
    Click("Btn_AudioOutControl");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }, 10000));
}

TEST_F(ConfigPages, ASerialInputsParametersAreEditedInTheInputDialog)
{
    Find<QComboBox>("CB_SoundInputDevice")->setEditText("COM1");
    Type("Ed_InputDrvParams", "old");
    WhenModal<QDialog>([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Parameters for Audio-via-COM-port");
        auto* edit = d->findChild<QLineEdit*>("Ed_Input");
        EXPECT_EQ(edit->text(), "old");
        // Longer than the field takes: of the 100 characters, 80 must arrive in the dialog's
        // parameter field.
        edit->setText(QString(100, 'p'));
        d->findChild<QPushButton*>("Btn_Ok")->click();
    });
    Click("Btn_AudioInControl");
    EXPECT_EQ(Find<QLineEdit>("Ed_InputDrvParams")->text(), QString(80, 'p'));  // at most 80 come back
    // After Cancel the field must still hold the 80 characters of the first round.
    WhenModal<QDialog>([](QDialog* d) { d->findChild<QPushButton*>("Btn_Cancel")->click(); });
    Click("Btn_AudioInControl");
    EXPECT_EQ(Find<QLineEdit>("Ed_InputDrvParams")->text(), QString(80, 'p'));
}

TEST_F(ConfigPages, AnAddedDriverTakesAFreeSlotAndItsParameters)
{
    TempDir plugins;
    const std::string lib = plugins.file("libmyio.so");
    // One letter is enough content, since the test looks only at how the name is stored and shown,
    // not at a loaded driver.
    std::ofstream(lib) << "x";
    // Slot 0 is taken, so the new driver must land in slot 1 and leave this entry alone.
    std::strcpy(MConfig.ExtraInputDev[0], "/other/lib.so");
    WhenModal<QFileDialog>([lib](QFileDialog* d) {
        d->selectFile(QString::fromStdString(lib));
        // QFileDialog::accept() is protected, while QDialog's is public. The call is virtual, so
        // the cast still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();  // as the Open button does
    });
    Click("Btn_AddInputDevice");  // no string editor installed: the parameters stay empty
    EXPECT_STREQ(MConfig.ExtraInputDev[1], lib.c_str());
    EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, lib.c_str());
    EXPECT_EQ(Find<QComboBox>("CB_SoundInputDevice")->currentText().toStdString(), lib);
    // The output's button fills the output's list of extra devices, its first free slot.
    WhenModal<QFileDialog>([lib](QFileDialog* d) {
        d->selectFile(QString::fromStdString(lib));
        static_cast<QDialog*>(d)->accept();
    });
    Click("Btn_AddOutputDevice");
    EXPECT_STREQ(MConfig.ExtraOutputDev[0], lib.c_str());
    EXPECT_STREQ(MConfig.AudioOutputDeviceOrDriver, lib.c_str());
    EXPECT_EQ(Find<QComboBox>("CB_SoundOutputDevice")->currentText().toStdString(), lib);
}

// ---- Audio I/O: sample rates and the calibration table ----

int RowOf(QTableWidget* grid, const char* rate)
{
    // Finds a row by the nominal rate in column 0, compared as text. Cells without an item are
    // passed over, and -1 means no row. Callers that go on to use the row need to rule that out,
    // as item() gives a null pointer for row -1.
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0) != nullptr && grid->item(row, 0)->text() == rate) return row;
    }
    return -1;
}

TEST_F(ConfigPages, ADivisorOutsideTheListIsAddedInLightRed)
{
    UConfig.SampleRateDivisor = 3;
    Refresh();
    auto* box = Find<QComboBox>("Combo_InputSampleRateDivisor");
    EXPECT_EQ(box->currentText(), "3");
    // The tenth entry is the added 3; the list normally offers nine divisors.
    EXPECT_EQ(box->count(), 10);
    EXPECT_EQ(CfgMarkOf(box), CFGDLG_LIGHT_RED);
    EXPECT_TRUE(Find<QPlainTextEdit>("Memo_Messages")->toPlainText().contains("Sample Rate Divisor not supported (3) !"));
}

// While a file is analysed directly the divisor list is greyed; with the file closed it is
// offered again.
TEST_F(ConfigPages, TheDivisorListIsGreyedWhileAFileIsAnalysed)
{
    TempDir dir;
    const std::string wave = dir.file("tone.wav");
    {
        // 16-bit mono at 8000 S/s, 800 silent samples.
        const uint32_t rate = 8000, dataBytes = 1600;
        // The stream lives in a block of its own, so the file is flushed and closed before
        // InOpen() reads it below.
        std::ofstream out(wave, std::ios::binary);
        auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8
        // for the data chunk's header make 36, and with the 1600 sample bytes 1636.
        u32(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        // The PCM format chunk has 16 bytes: format 1, one channel, the rate, 8000 * 2 = 16000
        // bytes per second, 2 bytes per sample frame and 16 bits per sample.
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(dataBytes);
        out << std::string(dataBytes, '\0');
    }
    auto* box = Find<QComboBox>("Combo_InputSampleRateDivisor");
    Refresh();
    EXPECT_TRUE(box->isEnabled());
    char info[1024] = {};
    ASSERT_EQ(AnalysisInputFile.InOpen(wave.c_str(), AUDIO_FILE_TYPE_WAVE, 1, info, sizeof info), 1);
    // The mode is global and outlives the test, so it is kept here and put back at the end.
    const int32_t mode = AudioFileParams.Mode;
    AudioFileParams.Mode = ANALYSIS_MODE_DIRECT;
    Refresh();
    EXPECT_FALSE(box->isEnabled());
    // The mode is still the direct one at this point, so the list becomes available again because
    // the file is closed and not because the mode has changed.
    AnalysisInputFile.CloseFile();
    Refresh();
    EXPECT_TRUE(box->isEnabled());
    AudioFileParams.Mode = mode;
}

TEST_F(ConfigPages, GridCellsAreCheckedAndRewrittenOnEveryFill)
{
    QTableWidget* grid = Grid();
    const int row = RowOf(grid, "48000");
    ASSERT_GE(row, 0);
    // One good and one bad cell in the same row: "48.05k" is read with its suffix as 48050 and
    // stored, while 60000 is too far from the nominal 48000 and leaves the stored output rate as
    // it was.
    grid->item(row, 1)->setText("48.05k");
    grid->item(row, 2)->setText("60000");
    Apply();
    // Index 9 is the slot of the nominal rate 48000, both here and in the calibrator tests below.
    EXPECT_DOUBLE_EQ(MConfig.CalibInputRate[9], 48050.0);
    EXPECT_DOUBLE_EQ(MConfig.CalibOutputRate[9], 48000.0);
    EXPECT_EQ(CfgMarkOf(grid), CFGDLG_LIGHT_RED);
    EXPECT_EQ(dialog_->ApplyErrorText(), "Bad 'calibrated' sampling rate for nominal 48000 Hz");
    // The fill after Apply shows what was stored, not the typed 60000.
    EXPECT_EQ(grid->item(row, 2)->text(), "48000.000");
    EXPECT_EQ(grid->item(row, 1)->text(), "48050.000");
}

TEST_F(ConfigPages, ATypedRateTakesTheUserSlotThatHoldsIt)
{
    // Slots 12 to 14 are the ones for the user's own rates. Slot 12 is free and slot 13 already
    // holds 50000, so taking the first free slot without searching would store the rate twice and
    // lose its calibration.
    MConfig.SampleRateSlots[12] = 0;
    MConfig.SampleRateSlots[13] = 50000;
    MConfig.CalibInputRate[13] = 50001.5;
    Refresh();
    PickText("Combo_InputSampleRate", "50000");
    Apply();
    EXPECT_EQ(UConfig.SampleRate, 50000);
    EXPECT_EQ(MConfig.SampleRateSlots[12], 0);
    EXPECT_DOUBLE_EQ(MConfig.CalibInputRate[13], 50001.5);  // its calibration kept
    // No slot holds 60000, so it goes to the first free one, slot 12, and its calibrated rate
    // starts out equal to the nominal one.
    PickText("Combo_InputSampleRate", "60000");
    Apply();
    EXPECT_EQ(MConfig.SampleRateSlots[12], 60000);
    EXPECT_DOUBLE_EQ(MConfig.CalibInputRate[12], 60000.0);
    EXPECT_GE(RowOf(Grid(), "60000"), 0);
    // The saved keys count the user slots from 0, so slot 12 appears as NonStandardSampleRate0.
    const auto values = ReadWithConfigParser(SaveMachine(), {"SOUNDCARD/NonStandardSampleRate0"});
    EXPECT_EQ(values.at("SOUNDCARD/NonStandardSampleRate0"), "60000");
}

TEST_F(ConfigPages, TheCalibratorAsksAndTakesTheRateIntoUse)
{
    YESNO_CreateForm(dialog_.get());
    UConfig.SampleRate = 48000;
    MConfig.CalibInputRate[9] = 48000.0;
    Refresh();
    // The new rate is the old one times correct / displayed: 48000 * 1001 / 1000 = 48048. It is
    // stored once the question is answered with Yes, and the grid shows it in the input and the
    // output column.
    Type("Ed_DisplayedFreq", "1000");
    Type("Ed_CorrectFreq", "1001");
    WhenModal<TYesNoForm>([](TYesNoForm* form) {
        EXPECT_EQ(form->windowTitle(), "Audio Samplerate Calibration");
        form->BtnYes->click();
    });
    Click("Btn_CalibrateSampleRate");
    EXPECT_NEAR(MConfig.CalibInputRate[9], 48048.0, 1e-6);
    const int row = RowOf(Grid(), "48000");
    EXPECT_EQ(Grid()->item(row, 1)->text(), "48048.000");
    EXPECT_EQ(Grid()->item(row, 2)->text(), "48048.000");
    // A factor beyond 0.8 .. 1.2 does nothing.
    Type("Ed_CorrectFreq", "2000");
    Click("Btn_CalibrateSampleRate");
    EXPECT_NEAR(MConfig.CalibInputRate[9], 48048.0, 1e-6);
    YESNO_RemoveForm();
}

TEST_F(ConfigPages, WithoutARowOfTheInputsRateTheCalibratorDoesNothing)
{
    UConfig.SampleRate = 50000;  // no slot holds it
    // The user slots are emptied so that none of them can hold 50000 by chance; the calibrator
    // then has no row to write to.
    for (int slot = 12; slot < 15; ++slot) MConfig.SampleRateSlots[slot] = 0;
    Refresh();
    Type("Ed_DisplayedFreq", "1000");
    Type("Ed_CorrectFreq", "1001");
    // A copy of the whole record, compared byte by byte afterwards, also catches a change in a
    // field that has nothing to do with sample rates.
    const T_MConfig before = MConfig;
    Click("Btn_CalibrateSampleRate");
    Click("Btn_CalibrateOutputSR");
    EXPECT_EQ(std::memcmp(&before, &MConfig, sizeof before), 0);
}

// ---- AD/DA Server ----

TEST_F(ConfigPages, TheServerCheckMarksAndReportsBadNames)
{
    // Server off and name empty, so that the click on the check box alone creates the error: an
    // active server without a file name.
    UConfig.ConsADCactive = 0;
    UConfig.ConsADCfile[0] = '\0';
    Refresh();
    Click("Chk_ConsADCfile");
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_ConsADCfname")), CFGDLG_LIGHT_RED);
    EXPECT_EQ(Find<QLabel>("Lab_AudioInReplaced")->property("caption").toString(), "replaced by F-SRV >>");
    // Silver stands for a control that is out of use for now: while the file server delivers the
    // input, the sound device is not the source.
    EXPECT_EQ(CfgMarkOf(Find<QComboBox>("CB_SoundInputDevice")), CFGDLG_SILVER);
    Apply();
    EXPECT_TRUE(MemoHas("Error in Audio Server Names !"));
    EXPECT_EQ(UConfig.ConsADCactive, 1);  // stored all the same
    // The same name on both sides.
    Type("Ed_ConsADCfname", "same.dat");
    Type("Ed_ProdDACfname", "same.dat");
    // The clash is marked in light red on the input side, whose check box was clicked; the
    // output's field shows silver.
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_ConsADCfname")), CFGDLG_LIGHT_RED);
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_ProdDACfname")), CFGDLG_SILVER);
    // Unchecked again: the input box shows its own match once more.
    std::strcpy(MConfig.AudioInputDeviceOrDriver, "9 No Such Card");
    Refresh();
    Click("Chk_ConsADCfile");
    EXPECT_EQ(CfgMarkOf(Find<QComboBox>("CB_SoundInputDevice")), CFGDLG_LIGHT_RED);
    EXPECT_EQ(Find<QLabel>("Lab_AudioInReplaced")->property("caption").toString(), "other sources >>");
}

TEST_F(ConfigPages, TheLastAudioFileErrorIsShownWhenItChanges)
{
    // The error code is global. The destructor clears it on every way out of the test.
    struct Reset {
        ~Reset() { SOUND_FileServerErrorCode.store(0); }
    } reset;
    auto* label = Find<QLabel>("ST_LastAFError");
    SOUND_FileServerErrorCode.store(2139);
    // qWaitFor() runs the event loop while it waits, which gives the dialog the chance to notice
    // the new code and refresh the label.
    EXPECT_TRUE(QTest::qWaitFor([label] { return label->text() == "File doesnt exist"; }, 5000)) << label->text().toStdString();
    SOUND_FileServerErrorCode.store(2137);
    EXPECT_TRUE(QTest::qWaitFor([label] { return label->text() == "output file not consumed"; }, 5000)) << label->text().toStdString();
}

TEST_F(ConfigPages, TheStartCommandGetsTheServersArguments)
{
    TempDir dir;
    const std::string program = dir.file("adcserver");
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The channel count is applied and ends up as /ch=2. The file name is typed afterwards and not
    // applied, yet it must appear behind /of=.
    Type("Ed_NumInputChannels", "2");
    Apply();
    Type("Ed_ConsADCfname", "/tmp/in.dat");
    WhenModal<QFileDialog>([program](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select external ADC driver / file server");
        d->selectFile(QString::fromStdString(program));
        static_cast<QDialog*>(d)->accept();  // as the Open button does
        // The question comes after the file dialog, so its handler is set up from inside the first
        // one. accept() only ends the file dialog; the message box opens once this handler has
        // returned.
        WhenModal<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Append command line arguments\r\nfor QZ0QZK's Eskarin tools ?");
            box->button(QMessageBox::Yes)->click();
        });
    });
    Click("Btn_StartAdServer");
    // The sample rate can have a fraction; the command line takes it cut to a whole number.
    const QString expected = QString::fromStdString(program) +
                             QString(" /sr=%1 /ch=2 /of=\"/tmp/in.dat\"").arg(static_cast<long>(CFG_GetInputSampleRate()));
    EXPECT_EQ(Find<QLineEdit>("Ed_CmdToStartADserver")->text(), expected);
    WhenModal<QFileDialog>([program](QFileDialog* d) {
        d->selectFile(QString::fromStdString(program));
        static_cast<QDialog*>(d)->accept();  // as the Open button does
        WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    });
    Click("Btn_StopAdServer");
    EXPECT_EQ(Find<QLineEdit>("Ed_CmdToStopADserver")->text(), QString::fromStdString(program) + " /quit");
}

// ---- Memory ----

TEST_F(ConfigPages, TheRamSizeIsHeldToFiveMegabytesAtLeast)
{
    Type("Ed_SpectrumBufSize_RAM_MByte", "2");
    Apply();
    EXPECT_EQ(MConfig.MaxSpectrumBufferSize_RAM_MB, 5);
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_SpectrumBufSize_RAM_MByte")), CFGDLG_LIGHT_RED);
    const QStringList lines = Memo();
    // The message has to be the end of the memo, so its last two lines are taken by index. The
    // check keeps those indexes from going below zero.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "Warning: Some parameters were corrected !");
    EXPECT_EQ(lines[lines.size() - 1], " (Spectrum Buffer size: min 5 MByte)");
}

// "Clear buffer" stores the Memory tab first and empties the spectrum buffer.
TEST_F(ConfigPages, ClearBufferStoresTheTabAndEmptiesTheBuffer)
{
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(1 << 20, nullptr, SPECTRUM_TYPE_REAL, 64, 0, false));
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 64);
    for (int i = 0; i < 3; ++i) buffer.AppendSpectrum(spectrum);
    ASSERT_EQ(buffer.GetCount(), 3);
    // The program's buffer is exchanged for the local one and put back before the test ends, as
    // the pointer would otherwise refer to a destroyed object.
    CSpectrumBuffer* const saved = MainSpectrumBuffer;
    MainSpectrumBuffer = &buffer;
    ClickTab("Memory");
    // Typed without Apply: that PeriodicallySave becomes 7 shows that the button stores the page
    // by itself.
    Type("Ed_PeriodicSaveSpecBuf", "7");
    Click("Btn_DeleteBufferFile");
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(MConfig.PeriodicallySave, 7);
    MainSpectrumBuffer = saved;
    DeleteSpectrum(&spectrum);
}

TEST_F(ConfigPages, TheFileLineCountFollowsTheTypedSizes)
{
    auto* label = Find<QLabel>("Lab_SpectraInFile");
    // The count is (size - 1696) / (bins * 4 + 168) in whole numbers: 40 MB are 41943040 bytes,
    // less 1696 leaves 41941344, and divided by 65704 gives 638. A size of 0 must give 0 and not a
    // negative count.
    Type("Ed_MaxSpectrumBufSizeMB", "40");
    Type("Ed_MaxSpectrumBufFftBins", "16384");
    EXPECT_EQ(label->text(), "-> 638 lines for scroll-back");
    Type("Ed_MaxSpectrumBufSizeMB", "0");
    EXPECT_EQ(label->text(), "-> 0 lines for scroll-back");
    // 5000 MB are 5242880000 bytes, more than 32 bits can hold, so the count has to be worked out
    // in 64 bits, as the LL does here. The result is 79795 lines.
    Type("Ed_MaxSpectrumBufSizeMB", "5000");
    EXPECT_EQ(label->text(), QString("-> %1 lines for scroll-back").arg((5000LL * 1048576 - 1696) / (16384 * 4 + 168)));
    // A negative bin count is corrected to 0 by Apply, and the label must follow the corrected
    // value: each line then takes just the 168 bytes that do not depend on the bins.
    Type("Ed_MaxSpectrumBufFftBins", "-42");
    Apply();
    EXPECT_EQ(UConfig.MaxSpectrumBufferFftBins, 0);
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_MaxSpectrumBufFftBins")), CFGDLG_LIGHT_RED);
    EXPECT_EQ(label->text(), QString("-> %1 lines for scroll-back").arg((5000LL * 1048576 - 1696) / 168));
}

// ---- Filenames and Audio Files ----

TEST_F(ConfigPages, NamesShowRelativeToTheDataFolderWhenAsked)
{
    TempDir data;
    // The data folder is set for the whole program; it is kept here and put back at the end, since
    // the temporary folder goes away with the test.
    const std::string before = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory(data.path());
    // No file is created under this name. The conversion works on the text alone: the folder and
    // the slash after it are cut off or put back.
    const std::string full = data.path() + "/refs/reference.txt";
    std::strcpy(UConfig.SpectrumRef.FileName, full.c_str());
    UConfig.UseRelativePaths = 0;
    Refresh();
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecRefFilename")->text().toStdString(), full);
    Click("Chk_UseRelativePaths");
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecRefFilename")->text(), "refs/reference.txt");
    EXPECT_TRUE(Find<QCheckBox>("Chk_UseRelativePaths")->text().endsWith(QString::fromStdString(data.path())));
    Apply();
    EXPECT_STREQ(UConfig.SpectrumRef.FileName, "refs/reference.txt");
    EXPECT_EQ(UConfig.UseRelativePaths, 1);
    // The way back: the stored name is relative by now, so the full one must be put together from
    // the data folder and "refs/reference.txt".
    Click("Chk_UseRelativePaths");
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecRefFilename")->text().toStdString(), full);
    APP_SetDataFilesDirectory(before);
}

TEST_F(ConfigPages, TheRecorderNamesMirrorEachOtherAndStartRecords)
{
    Type("Ed_FnRecordedAudio", "/tmp/one.wav");
    EXPECT_EQ(Find<QLineEdit>("Ed_FnRecordedAudio2")->text(), "/tmp/one.wav");
    Type("Ed_FnRecordedAudio2", "/tmp/two.wav");
    EXPECT_EQ(Find<QLineEdit>("Ed_FnRecordedAudio")->text(), "/tmp/two.wav");
    UConfig.RecorderFlags = 0;
    // The button does several things without Apply: it checks the box, sets bit 0 of the flags,
    // stores the name typed last and triggers the recorder. Stop must end the triggered state.
    Click("Btn_TrigRecStart");
    EXPECT_TRUE(Find<QCheckBox>("Chk_TrigRecording")->isChecked());
    EXPECT_EQ(UConfig.RecorderFlags & 1, 1);
    EXPECT_STREQ(UConfig.TrigRecorderFile, "/tmp/two.wav");
    EXPECT_TRUE(SOUND_IsRecorderTriggered());
    Click("Btn_TrigRecStop");
    EXPECT_FALSE(SOUND_IsRecorderTriggered());
}

TEST_F(ConfigPages, ADoubleClickOnAStreamLogChoosesThatLogsName)
{
    // The recorder's own name is set to something different first, because the log uses a dialog
    // with the recorder's title, and the choice must not end up in the recorder's field.
    Type("Ed_FnRecordedAudio", "/tmp/rec.wav");
    WhenModal<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Audio Recorder filename or template");
        d->selectFile("/tmp/log_in.ogg");
        static_cast<QDialog*>(d)->accept();  // as the Save button does
    });
    auto* log = Find<QLineEdit>("Ed_InputWebstreamLog");
    // The double click is built by hand with its local and global position. sendEvent() delivers
    // it directly, so the file dialog has come and gone by the time the next line runs.
    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(5, 5), log->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(log, &press);
    EXPECT_EQ(log->text(), "/tmp/log_in.ogg");
    EXPECT_EQ(Find<QLineEdit>("Ed_FnRecordedAudio")->text(), "/tmp/rec.wav");
}

TEST_F(ConfigPages, TheSaveOptionsEnableEachOther)
{
    UConfig.Downsampled = 0;
    // The pairs option is on while downsampling is off: its box must be greyed all the same, since
    // being available depends on downsampling and not on its own state.
    UConfig.AsComplexPairs = 1;
    Refresh();
    EXPECT_FALSE(Find<QWidget>("Chk_SaveWaveComplex")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("Ed_WaveSaveFshift")->isEnabled());
    Click("Chk_SaveWaveDownsampled");
    EXPECT_TRUE(Find<QWidget>("Chk_SaveWaveComplex")->isEnabled());
    EXPECT_TRUE(Find<QWidget>("Ed_WaveSaveFshift")->isEnabled());
    Type("Ed_WaveSaveFshift", "700");
    Apply();
    EXPECT_DOUBLE_EQ(UConfig.CenterFrequency, 700.0);
}

TEST_F(ConfigPages, AnAnalysisSpeedBeyondTheListShowsAsFast)
{
    UConfig.WaveAnalysisSp = 7;
    Refresh();
    EXPECT_EQ(Find<QComboBox>("CB_FileAnalysisSpeed")->currentText(), "Fast");
    // The refresh corrects the setting itself, from 7 to the last valid choice 2, without an
    // Apply.
    EXPECT_EQ(UConfig.WaveAnalysisSp, 2);
}

// ---- System ----

TEST_F(ConfigPages, TheTypedOffsetMovesTheClockAtOnceAndCloseTakesItBack)
{
    MConfig.GetTimeZoneFromOS = 0;
    MConfig.SecondsAddedToUTC_for_Display = 3600.0;
    Refresh();
    // Hours become seconds: -5.5 * 3600 = -19800. The running clock takes this at once, while the
    // record keeps 3600, which is what Close goes back to.
    Type("Ed_UTC_offset_hours", "-5.5");
    EXPECT_DOUBLE_EQ(TIM_LocalTimeOffset.load(), -19800.0);
    EXPECT_DOUBLE_EQ(MConfig.SecondsAddedToUTC_for_Display, 3600.0);  // stored only by Apply
    Click("Btn_Close");
    EXPECT_DOUBLE_EQ(TIM_LocalTimeOffset.load(), 3600.0);
}

TEST_F(ConfigPages, TheTimeZoneFromTheSystemGreysTheOffset)
{
    MConfig.GetTimeZoneFromOS = 0;
    Refresh();
    Click("Chk_GetTimeZoneFromOS");
    auto* offset = Find<QLineEdit>("Ed_UTC_offset_hours");
    EXPECT_EQ(CfgMarkOf(offset), 0x808080);
    // The field shows the system's offset in hours with one decimal, although the record still has
    // the old choice until Apply.
    EXPECT_EQ(offset->text(), CfgFormatFloat(TIM_GetLocalTimeZoneOffset() / 3600.0, "#0.0"));
    Apply();
    EXPECT_DOUBLE_EQ(TIM_LocalTimeOffset.load(), TIM_GetLocalTimeZoneOffset());
}

TEST_F(ConfigPages, ADbvReadingOfMinusSixAgainstZeroDoublesTheVoltage)
{
    AdcFullScaleInputVoltage = 1.0;
    Refresh();
    auto* unit = Find<QComboBox>("CB_FftOutUnit");
    unit->setCurrentIndex(unit->findText("dBV  (dB / 1.0 V rms)"));
    Type("Ed_AmplRead", "-6");
    Type("Ed_AmplWanted", "0");
    Click("Btn_ApplyAmplCalib");
    // The reading is 6 dB too low, so the voltage is multiplied by 10^(6/20), about 1.995. The
    // reading field then takes over the wanted value, so that a second click would not apply the
    // same correction again.
    EXPECT_NEAR(AdcFullScaleInputVoltage, std::pow(10.0, 6.0 / 20.0), 1e-9);
    EXPECT_EQ(Find<QLineEdit>("Ed_AmplRead")->text(), "0");
    // In a linear unit a negative value would turn the voltage negative: nothing happens.
    unit->setCurrentIndex(unit->findText("V (Voltage)"));
    // A reading of -2 against a wanted 1 would give the factor -0.5.
    Type("Ed_AmplRead", "-2");
    Type("Ed_AmplWanted", "1");
    const double before = AdcFullScaleInputVoltage;
    Click("Btn_ApplyAmplCalib");
    EXPECT_DOUBLE_EQ(AdcFullScaleInputVoltage, before);
    // The voltage is a global outside the two records, so it is put back by hand.
    AdcFullScaleInputVoltage = 1.0;
}

TEST_F(ConfigPages, SwitchingThePositionFormatStoresThePosition)
{
    Type("Ed_CurrPos", "JO31");
    Click("Rb_Maidenhead");
    // The middle of the square is stored, in hundredths of an arc second. The latitude of JO31
    // runs from 51 to 52 degrees, so 51.5 * 3600 * 100 = 18540000.
    EXPECT_EQ(MConfig.InitialLat_asec, 18540000);
    // Just the first four characters are compared, as the field may show a longer locator than the
    // one typed.
    EXPECT_EQ(Find<QLineEdit>("Ed_CurrPos")->text().left(4), "JO31");
    Click("Rb_DegMinSec");
    EXPECT_TRUE(Find<QLineEdit>("Ed_CurrPos")->text().contains("51")) << Find<QLineEdit>("Ed_CurrPos")->text().toStdString();
}

TEST_F(ConfigPages, TheTimerPagesApplyStoresHertz)
{
    Type("Ed_CalibrateTimerFrequency", "1000.5");
    Apply();  // the dialog's Apply leaves it
    EXPECT_NE(MConfig.PerformanceTimerFrequency, 1000.5e6);
    // Typed once more, because the fill after Apply shows the stored value again. The field is in
    // MHz and the record in Hz, hence the factor of a million.
    Type("Ed_CalibrateTimerFrequency", "1000.5");
    Click("Btn_ApplyTimerCalibration");
    EXPECT_DOUBLE_EQ(MConfig.PerformanceTimerFrequency, 1000.5e6);
    // The button changes the frequency that the program's clock counts with; it is put back so
    // that later tests measure time correctly.
    TIM_SetPerformanceCounterFrequency(CFG_OS_COUNTER_FREQUENCY_HZ);
}

TEST_F(ConfigPages, TheTimeControlMonitorShowsTheClocksAndTheSampleClockLoop)
{
    const double savedDifference = TIM_LastTimeDifference.load();
    const double savedIntegrator = TIM_OffsetIntegrator.load();
    const double savedOffset = TIM_AudioTimeOffset.load();
    TIM_LastTimeDifference.store(0.125);
    TIM_OffsetIntegrator.store(-3.5);
    TIM_AudioTimeOffset.store(42.0);  // the loop's accumulated correction is not one of the four
    ClickTab("System");
    QTabWidget* system = Find<QTabWidget>("PC_System");
    // A real click on the tab's header, at the middle of the rectangle that the tab bar reports
    // for this page, and not a call that switches the page.
    QTest::mouseClick(system->tabBar(), Qt::LeftButton, {}, system->tabBar()->tabRect(system->indexOf(Find("TS2_TimerCalib"))).center());
    EXPECT_EQ(system->currentWidget()->objectName(), "TS2_TimerCalib");
    auto* offset1 = Find<QLineEdit>("Ed_TimeOffset1");
    auto* integral1 = Find<QLineEdit>("Ed_TimeIntegral1");
    auto* offset2 = Find<QLineEdit>("Ed_TimeOffset2");
    auto* integral2 = Find<QLineEdit>("Ed_TimeIntegral2");
    // Emptied so that a text found afterwards must come from a refresh that took place after the
    // values were set.
    for (QLineEdit* field : {offset1, integral1, offset2, integral2}) field->clear();
    EXPECT_TRUE(WaitFor([&] { return !offset2->text().isEmpty(); }, 10000));
    EXPECT_EQ(offset2->text(), "0.1250");
    EXPECT_EQ(integral2->text(), "-3.5000");
    EXPECT_EQ(integral1->text(), "0.0000");
    bool isNumber = false;
    const double systemMinusProgram = offset1->text().toDouble(&isNumber);
    EXPECT_TRUE(isNumber) << offset1->text().toStdString();
    EXPECT_LT(std::fabs(systemMinusProgram), 0.01);
    // The refresh follows the loop.
    TIM_LastTimeDifference.store(-0.5);
    EXPECT_TRUE(WaitFor([&] { return offset2->text() == "-0.5000"; }, 10000)) << offset2->text().toStdString();
    TIM_LastTimeDifference.store(savedDifference);
    TIM_OffsetIntegrator.store(savedIntegrator);
    TIM_AudioTimeOffset.store(savedOffset);
}

// The counter test: "Start" shows the counter's frequency and its ticks since the start while
// the System tab is in front; "Stop" ends it.
TEST_F(ConfigPages, TheCounterTestRunsBetweenStartAndStop)
{
    ClickTab("System");
    dialog_->SelectPage(QString(), QStringLiteral("TS2_HRTimerTest"));
    auto* run = Find<QPushButton>("Btn_RunStopQPFTest");
    auto* frequency = Find<QLabel>("Lab_QPF_Frequency");
    auto* ticks = Find<QLabel>("Lab_QPF_Value");
    Click("Btn_RunStopQPFTest");
    EXPECT_EQ(run->text(), "Stop");
    EXPECT_TRUE(WaitFor([&] { return ticks->text().endsWith(" (ticks since start)"); }, 10000)) << ticks->text().toStdString();
    EXPECT_EQ(frequency->text(), QStringLiteral("%1 (ticks/second)").arg(static_cast<qint64>(CFG_OS_COUNTER_FREQUENCY_HZ)));
    Click("Btn_RunStopQPFTest");
    EXPECT_EQ(run->text(), "Start");
    // Both fields get a dash. Once the offset has been overwritten a refresh has certainly run,
    // and a dash still standing in the ticks field shows that the stopped test no longer writes
    // there.
    ticks->setText(QStringLiteral("-"));
    auto* offset = Find<QLineEdit>("Ed_TimeOffset1");
    offset->setText(QStringLiteral("-"));
    EXPECT_TRUE(WaitFor([&] { return offset->text() != "-"; }, 10000));  // a refresh has passed
    EXPECT_EQ(ticks->text(), "-");
}

TEST_F(ConfigPages, TheJitterFreeTestBoxActsAtOnce)
{
    Click("Chk_TEST_JitterFreeTimestamps");
    // There is no Apply between the click and the check. The mark makes the box stand out while
    // the test option is on.
    EXPECT_EQ(UConfig.TEST_JitterFreeTimestamps, 1);
    EXPECT_EQ(CfgMarkOf(Find<QWidget>("Chk_TEST_JitterFreeTimestamps")), CFGDLG_LIGHT_RED);
    Click("Chk_TEST_JitterFreeTimestamps");
    EXPECT_EQ(UConfig.TEST_JitterFreeTimestamps, 0);
}

// ---- every page through saved files into a new dialog ----

std::map<std::string, std::string> PageSnapshot(QWidget* dialog)
{
    // Collects what the pages show, keyed by object name, so that two dialogs can be compared.
    // Labels, unnamed widgets and Qt's own inner parts are left out, as they hold no setting; the
    // calibration grid is not covered either.
    static const char* const kPages[] = {"TS_AudioServer", "TS_Memory", "TS_Directories", "TS_WaveFile", "TS_System"};
    std::map<std::string, std::string> shown;
    for (const char* page : kPages) {
        for (QWidget* w : dialog->findChild<QWidget*>(page)->findChildren<QWidget*>()) {
            const std::string name = w->objectName().toStdString();
            if (name.empty() || name.rfind("qt_", 0) == 0 || name.rfind("Lab_", 0) == 0) continue;
            if (auto* c = qobject_cast<QCheckBox*>(w)) shown[name] = c->isChecked() ? "1" : "0";
            if (auto* r = qobject_cast<QRadioButton*>(w)) shown[name] = r->isChecked() ? "1" : "0";
            // Read-only fields are left out, since the user cannot enter a setting there.
            if (auto* e = qobject_cast<QLineEdit*>(w); e != nullptr && !e->isReadOnly()) shown[name] = e->text().toStdString();
            if (auto* cb = qobject_cast<QComboBox*>(w)) shown[name] = cb->currentText().toStdString();
        }
    }
    return shown;
}

TEST_F(ConfigPages, ThePagesSurviveApplySaveAndLoadIntoANewDialog)
{
    for (const char* box : {"Chk_ConsADCfile", "Chk_UseFileAsSpectrumBuffer", "Chk_SaveWaveDownsampled", "Chk_EndlessPlayLoop",
                            "Chk_WSUseUniTrig", "Chk_LockWindows", "Chk_EnableDDE", "Chk_ConfirmExit", "Chk_LogOutputStream"}) {
        Click(box);
    }
    const std::pair<const char*, const char*> edits[] = {
        {"Ed_ConsADCfname", "a.dat"},      {"Ed_CmdToStartADserver", "start"}, {"Ed_SndCopydataTo", "peer"},
        {"Ed_SpectrumBufSize_RAM_MByte", "77"}, {"Ed_MaxSpectrumBufSizeMB", "55"}, {"Ed_SpectrumBufferName", "/tmp/b.bin"},
        {"Ed_FnCommandFile", "/tmp/c.txt"}, {"Ed_FnameCaptureImage", "/tmp/cap"}, {"Ed_SaveWaveMinRate", "4000"},
        {"Ed_WS_Pretrig", "3.5"},          {"Ed_DebugFlags", "5"},            {"Ed_AudioChunkSize", "150"},
        {"Ed_UTC_offset_hours", "2.5"},    {"Ed_MaxInputVolt", "2.5"},        {"Ed_InputImpedance", "75"},
    };
    for (const auto& [name, text] : edits) Find<QLineEdit>(name)->setText(QString::fromUtf8(text));
    // With the zone taken from the system the offset would be the system's own, and the typed 2.5
    // would not last.
    Find<QCheckBox>("Chk_GetTimeZoneFromOS")->setChecked(false);
    Find<QComboBox>("CB_WaveSaveBitsPerSample")->setCurrentIndex(2);
    Find<QComboBox>("CB_FileAnalysisSpeed")->setCurrentIndex(0);
    Click("RBtn_ClockSourceRTC");
    Apply();
    // Taken after Apply, so the comparison uses the values as the dialog accepted and rewrote
    // them.
    const auto applied = PageSnapshot(dialog_.get());
    const std::string user = SaveSettings();
    const std::string machine = SaveMachine();
    // The old dialog goes and the records return to their defaults before loading, so a value can
    // reach the new dialog only through the two files. The voltage is reset separately because it
    // lies outside the records.
    dialog_.reset();
    config_test::StartUpDefaults();
    AdcFullScaleInputVoltage = 1.0;
    CFG_LoadConfig(machine.c_str(), CFG_MACHINE_SECTIONS);
    CFG_LoadConfig(user.c_str(), CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT);
    Open();
    const auto loaded = PageSnapshot(dialog_.get());
    // at() throws if a control of the first dialog is missing from the second, which also fails
    // the test.
    for (const auto& [name, value] : applied) EXPECT_EQ(loaded.at(name), value) << name;
    // Equal snapshots alone would also result if both dialogs had fallen back to the same default;
    // these two lines show that typed values really got through.
    EXPECT_EQ(applied.at("Ed_UTC_offset_hours"), "2.5");
    EXPECT_EQ(applied.at("Ed_MaxInputVolt"), "2.5");
    // The edits changed the voltage to 2.5 and the impedance to 75; both are globals that would
    // carry over into later tests.
    AdcFullScaleInputVoltage = 1.0;
    AdcInputImpedance = 600.0;
}

}  // namespace

}  // namespace config_dialog_pages_test
