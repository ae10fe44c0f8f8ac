// The help pages that the configuration dialog's own dialogs and help buttons open, and the
// monitor scope's "Help" item: each is clicked as a user clicks it, and the browser (a
// recording "xdg-open" first on PATH) gets the page of the step it serves.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "instruments/ui/monitor_scope_window.h"
#include "platform/process_spawn.h"
#include "support/scoped_environment.h"
#include "util/help_launcher.h"

#include "config_dialog_fixture.h"

namespace help_contexts_test {

namespace {

using config_dialog_test::ConfigDialog;
using test_support::ScopedEnvironment;
using test_support::TempDir;
using test_support::WhenModal;

// Replaces the browser with a shell script, so that a click can be checked from end to end without
// a window opening. The script stores the address it is given in the file at record_, and Opened()
// hands that address to the test and deletes the file. A test row is therefore: empty the record,
// click, compare Opened() with Page().
class HelpContexts : public ConfigDialog {
protected:
    void SetUp() override
    {
        ConfigDialog::SetUp();
        std::filesystem::create_directories(dir_.file("bin"));
        std::filesystem::create_directories(dir_.file("html"));
        const std::string script = dir_.file("bin/xdg-open");
        // The address goes to a ".tmp" file first and is then renamed, so record_ either does not
        // exist or is complete. printf '%s' adds no line break, which lets the test compare the
        // text exactly.
        test_support::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record_ + ".tmp'\nmv '" + record_ +
                                            ".tmp' '" + record_ + "'\n");
        // Without the execute bit the search along PATH would pass over this script and could find
        // a real xdg-open.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // The system folders stay in PATH because the script itself needs mv. The temporary folder
        // must come first to win over an installed xdg-open.
        path_ = std::make_unique<ScopedEnvironment>("PATH", dir_.file("bin") + ":/usr/bin:/bin");
        HELP_BrowserCommand[0] = '\0';
        HELP_Init(nullptr, dir_.file("html").c_str(), "", HELP_ContextTable, 1);
    }
    void TearDown() override
    {
        // A script that is still running writes into dir_, so it has to finish before the fixture
        // and its folder go away.
        PLAT_WaitForAllDetachedPrograms();
        HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
        HELP_LastCommandLine[0] = '\0';
        path_.reset();
        ConfigDialog::TearDown();
    }
    // The page the browser got since the last call; empty when none started.
    std::string Opened()
    {
        // The browser runs as a process of its own, so the record may not be there yet when the
        // click returns.
        PLAT_WaitForAllDetachedPrograms();
        if (!std::filesystem::exists(record_)) return {};
        const std::string page = test_support::ReadFile(record_);
        // Removing the record keeps a page from being counted twice: a later step that opens
        // nothing then gets an empty string and not the page of the step before.
        std::filesystem::remove(record_);
        return page;
    }
    std::string Page(const std::string& page) const { return "file://" + dir_.file("html/" + page); }
    void ShowPage(const char* page, const char* inner = nullptr)
    {
        dialog_->SelectPage(QString::fromLatin1(page), inner != nullptr ? QString::fromLatin1(inner) : QString());
    }
    // Clicks "Help" in the next modal dialog and closes it without a change.
    static void HelpThenCancel(QDialog* d)
    {
        // EXPECT and the null test are used here, not ASSERT, because reject() must run even when
        // the button is missing. A modal dialog left open would keep the click that opened it from
        // returning.
        auto* help = d->findChild<QPushButton*>("Btn_Help");
        EXPECT_NE(help, nullptr) << d->objectName().toStdString();
        if (help != nullptr) help->click();
        d->reject();
    }

    // dir_ must stay declared before record_, whose initializer calls dir_.file().
    TempDir dir_;
    std::string record_ = dir_.file("opened");
    std::unique_ptr<ScopedEnvironment> path_;
};

TEST_F(HelpContexts, EachStepOpensItsPage)
{
    // The file dialog that a click or a double-click opens, answered by its Help button.
    auto fileDialogOf = [this](const char* control, bool doubleClick = false) {
        // The returned function runs after fileDialogOf has returned, so control and doubleClick
        // are captured by value; a reference to them would dangle.
        return std::function<void()>([this, control, doubleClick] {
            // The answer has to be arranged before the click, because the modal dialog holds up
            // the click until something closes it.
            WhenModal<QFileDialog>([](QFileDialog* d) { HelpThenCancel(d); });
            if (!doubleClick) {
                Click(control);
                return;
            }
            // The three double-click rows all use controls of this page, so its name is fixed
            // here.
            ShowPage("TS_Directories");
            QTest::mouseDClick(Find<QWidget>(control), Qt::LeftButton);
        });
    };
    const struct {
        const char* step;
        std::function<void()> act;
        const char* page;
    } rows[] = {
        {"serial input parameters",
         [&] {
             // "COM" with a number is the name of a serial port, which makes the control button
             // open the dialog for serial input parameters.
             Find<QComboBox>("CB_SoundInputDevice")->setEditText("COM1");
             WhenModal<QDialog>(HelpThenCancel);
             Click("Btn_AudioInControl");
         },
         "settings.htm#audio_via_COM_port"},
        {"driver file", fileDialogOf("Btn_AddInputDevice"), "settings.htm#special_drivers"},
        {"ADC file", fileDialogOf("Btn_ConsADCfname"), "settings.htm#audio_server"},
        {"server program", fileDialogOf("Btn_StartAdServer"), "settings.htm#audio_server"},
        {"calibration file of the direction finder", fileDialogOf("Btn_SelCdfCalFile"), "colourdf.htm"},
        {"reference spectrum to load", fileDialogOf("Btn_LoadSpectrumRef"), "refcurve.htm"},
        {"reference spectrum to save", fileDialogOf("Btn_SaveSpectrumRef"), "refcurve.htm"},
        {"recorder file", fileDialogOf("Ed_FnRecordedAudio", true), "wavfiles.htm"},
        {"station lists", fileDialogOf("Ed_StationFrequencyList", true), "freqlist.htm"},
        {"browser", fileDialogOf("Ed_HtmlBrowser", true), "controls.htm#help_on_help"},
        {"serial port picture",
         [&] {
             ShowPage("TS_TrxControl");
             QTest::mouseClick(Find<QWidget>("Img_SerialPort"), Qt::LeftButton);
         },
         "RigControl.htm#serial_port_pins"},
        {"radio port or address", [&] { Click("Btn_HelpOnPortOrAddress"); }, "RigControl.htm#port_or_address"},
        {"client 1", [&] { Click("Btn_HelpOnPortDuplicators"); }, "RigControl.htm#serial_port_duplicator"},
        {"client 2", [&] { Click("BitBtn1"); }, "RigControl.htm#serial_port_duplicator"},
        {"monitor scope",
         [&] {
             // The scope lives only for this step. Triggering the menu action directly means that
             // its window need not be shown.
             TMonitorScope scope(0);
             scope.Menu_Help->trigger();
         },
         "circuits.htm#monitor"},
    };
    for (const auto& r : rows) {
        // Throws away whatever an earlier row left behind, so that one failing row cannot make the
        // next one fail or pass wrongly.
        Opened();
        r.act();
        EXPECT_EQ(Opened(), Page(r.page)) << r.step;
    }
}

// Each tab's "Help" button opens the topic of the tab in front; the help buttons and links on
// the pages open theirs.
TEST_F(HelpContexts, EachTabAndEachHelpButtonOpensItsTopic)
{
    // The first 15 rows click the same "Btn_Help" and differ only in the tab in front; the others
    // click controls that have a topic of their own.
    const struct {
        const char* tab;
        const char* control;  // a button, or a link label when it begins with "Lab_"
        const char* page;
    } rows[] = {
        {"Spectrum (1)", "Btn_Help", "settings.htm#display_settings"},
        {".. (2)", "Btn_Help", "settings.htm#display_settings"},
        {".. (3)", "Btn_Help", "settings.htm#display_settings"},
        {".. (4)", "Btn_Help", "settings.htm"},
        {"Radio DF", "Btn_Help", "colourdf.htm"},
        {"FFT", "Btn_Help", "settings.htm#fft_settings"},
        {"Audio I/O", "Btn_Help", "settings.htm#audio_settings"},
        {"AD/DA Server", "Btn_Help", "settings.htm#audio_server"},
        {"TRX Control", "Btn_Help", "RigControl.htm#trx_interface"},
        {"Memory", "Btn_Help", "settings.htm"},
        {"Filenames", "Btn_Help", "settings.htm"},
        {"Audio Files", "Btn_Help", "wavfiles.htm"},
        {"Markers", "Btn_Help", "settings.htm#freq_markers"},
        {"System", "Btn_Help", "settings.htm#timer_calib"},
        {"Freq-Resp", "Btn_Help", "refcurve.htm"},
        {".. (2)", "Btn_HelpOnSpectrumDisplayWidths", "settings.htm#spectrum_display_widths"},
        {"Radio DF", "Lab_RdfAntSetup", "colourdf.htm#antenna_setup"},
        {"Radio DF", "Lab_RdfRotDir", "colourdf.htm#rotational_direction"},
        {"Audio I/O", "Btn_HelpAudioParamString", "settings.htm#audio_settings"},
        {"Audio I/O", "Btn_Help_SRcal", "frqcalib.htm"},
        {"Memory", "Btn_HelpSpecBuf", "settings.htm#specbuf_settings"},
        {"Audio Files", "Btn_HelpTrigAudioRecorder", "trig_rec.htm"},
        {"Markers", "Btn_HelpMarkers", "settings.htm#freq_markers"},
        {"System", "Btn_HelpTimerCalibration", "settings.htm#timer_calib"},
        {"System", "HelpAmplCalib", "settings.htm#ampl_calib"},
    };
    for (const auto& r : rows) {
        Opened();
        // The tab comes first, since the topic of "Btn_Help" depends on it.
        ClickTab(r.tab);
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "Lab_RdfRotDir" is clicked as a link, "HelpAmplCalib" as a button.
        if (std::string(r.control).rfind("Lab_", 0) == 0) {
            ClickLink(r.control);
        } else {
            Click(r.control);
        }
        EXPECT_EQ(Opened(), Page(r.page)) << r.tab << " / " << r.control;
    }
}

}  // namespace

}  // namespace help_contexts_test
