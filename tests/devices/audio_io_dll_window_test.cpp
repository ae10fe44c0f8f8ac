// The audio-I/O library window, offscreen, with the tests' own libraries: the test lines for an
// ExtIO driver, a missing file, a second ExtIO driver while the sound device holds one, the
// in-use library's panel through the sound device's host, the about box of a library without a
// panel, the file dialog, and OK and Cancel on the four settings.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "devices/ui/audio_io_dll_window.h"
#include "devices/help_button_probe.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"

namespace audio_io_dll_window_test {

namespace {

namespace fs = std::filesystem;

const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

QStringList Lines(const TAudioIODLLControlForm& form)
{
    QString text = form.Mem_TestResult->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split('\n');
}

QString Prefix(const std::string& path)
{
    return QString::fromStdString("Test " + path + " : ");
}

class AudioIODLLWindow : public testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "in.so");
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, 256, "%s", "out.so");
        std::snprintf(UConfig.AudioInputStreamID, 256, "%s", "in-id");
        std::snprintf(UConfig.AudioOutputStreamID, 256, "%s", "out-id");
    }
    void TearDown() override
    {
        delete SoundDev;
        SoundDev = nullptr;
        MConfig.AudioInputDeviceOrDriver[0] = MConfig.AudioOutputDeviceOrDriver[0] = '\0';
        UConfig.AudioInputStreamID[0] = UConfig.AudioOutputStreamID[0] = '\0';
        if (!folder.empty()) fs::remove_all(folder);
    }
    // A copy of a test library in a folder of the test's own (another library to the loader).
    std::string Copy(const char* library, const char* asName)
    {
        folder = fs::path(testing::TempDir()) / ("aio_window_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::copy_file(kTests + library, folder / asName, fs::copy_options::overwrite_existing);
        return (folder / asName).string();
    }
    fs::path folder;
};

TEST_F(AudioIODLLWindow, AnExtIODriverListsOkAndBothWarningsAndIsUnloadedAgain)
{
    const std::string path = kTests + "extio_sim.so";
    void* own = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    auto configure = reinterpret_cast<void (*)(int, int32_t, int, int32_t, double, double, int, int, int)>(
        dlsym(own, "extio_sim_Configure"));
    auto counts = reinterpret_cast<void (*)(int*, int*, int*, int*)>(dlsym(own, "extio_sim_Counts"));
    configure(1, 2000000, 0, 7000000, 0.5, 0.01, 1000, 1, 512);
    {
        TAudioIODLLControlForm form;
        EXPECT_EQ(form.TestDLL(QString::fromStdString(path), false), 1);
        EXPECT_EQ(Lines(form), (QStringList{Prefix(path) + "OK",
                                            "Warning: 'WriteOutputSamplePoints' not supported by this DLL !",
                                            "Warning: 'ReadInputSamplePoints' not supported by this DLL !"}));
        EXPECT_EQ(form.CurrentHost(), form.TestHost());
        EXPECT_FALSE(AIO_Host_IsLoaded(form.TestHost()));
        EXPECT_EQ(AIO_ActiveExtIOHost.load(), nullptr);
        int open = 0, start = 0, stop = 0, close = 0;
        counts(&open, &start, &stop, &close);
        EXPECT_EQ(close, 1);
    }
    dlclose(own);
}

TEST_F(AudioIODLLWindow, ALibraryThatCannotBeLoadedListsErrorAndItsReason)
{
    TAudioIODLLControlForm form;
    const std::string missing = kTests + "no_such_library.so";
    EXPECT_EQ(form.TestDLL(QString::fromStdString(missing), true), 0);
    EXPECT_EQ(Lines(form), (QStringList{Prefix(missing) + "ERROR", "file not found"}));

    // Another ExtIO driver while the sound device's input holds one is refused.
    SoundDev = new CSound;
    ASSERT_EQ(AIO_Host_LoadDLL(&SoundDev->InputHost, (kTests + "extio_sim.so").c_str()), 0);
    ASSERT_EQ(AIO_ActiveExtIOHost.load(), &SoundDev->InputHost);
    const std::string other = Copy("extio_sim.so", "extio_other.so");
    EXPECT_EQ(form.TestDLL(QString::fromStdString(other), false), 0);
    EXPECT_EQ(Lines(form), (QStringList{Prefix(other) + "ERROR", "DLL not loaded"}));
    EXPECT_EQ(AIO_ActiveExtIOHost.load(), &SoundDev->InputHost);
}

TEST_F(AudioIODLLWindow, TheLibraryInUseOpensItsPanelThroughTheSoundDevicesHost)
{
    const std::string path = kTests + "aio_loop.so";
    SoundDev = new CSound;
    ASSERT_EQ(AIO_Host_LoadDLL(&SoundDev->InputHost, path.c_str()), 0);
    void* own = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    auto panelCalls = reinterpret_cast<int (*)()>(dlsym(own, "aio_loop_PanelCalls"));
    const int before = panelCalls();
    {
        TAudioIODLLControlForm form;
        form.Ed_InputDLLName->setText(QString::fromStdString(path));
        // A load test of the library in use lists nothing.
        EXPECT_EQ(form.TestDLL(QString::fromStdString(path), false), 0);
        EXPECT_TRUE(Lines(form).isEmpty());
        QTest::mouseClick(form.Btn_ShowInfoOnInputDLL, Qt::LeftButton);
        EXPECT_EQ(Lines(form), (QStringList{"ControlPanel: no error"}));
        EXPECT_EQ(form.CurrentHost(), &SoundDev->InputHost);
        EXPECT_EQ(panelCalls(), before + 1);
        EXPECT_FALSE(AIO_Host_IsLoaded(form.TestHost()));
    }
    EXPECT_TRUE(AIO_Host_IsLoaded(&SoundDev->InputHost));
    dlclose(own);
}

TEST_F(AudioIODLLWindow, ALibraryWithoutPanelShowsItsAboutBoxAndOneWithAPanelStaysLoaded)
{
    TAudioIODLLControlForm form;
    const std::string noPanel = kTests + "aio_loop_no_panel.so";
    EXPECT_EQ(form.TestDLL(QString::fromStdString(noPanel), true), 1);
    EXPECT_EQ(Lines(form), (QStringList{Prefix(noPanel) + "OK", "ControlPanel: function not implemented",
                                        "AboutBox: no error"}));
    EXPECT_FALSE(AIO_Host_IsLoaded(form.TestHost()));

    const std::string withPanel = kTests + "aio_loop.so";
    EXPECT_EQ(form.TestDLL(QString::fromStdString(withPanel), true), 1);
    EXPECT_EQ(Lines(form), (QStringList{Prefix(withPanel) + "OK", "ControlPanel: no error"}));
    // Its panel is open: the library stays until the next test or the window's end.
    EXPECT_TRUE(AIO_Host_IsLoaded(form.TestHost()));
}

TEST_F(AudioIODLLWindow, TheFileDialogEntersALibraryThatLoads)
{
    TAudioIODLLControlForm form;
    form.show();
    const std::string path = kTests + "aio_loop.so";
    test_support::WhenModal<QFileDialog>([path](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Load an Audio-I/O-DLL for Output");
        dialog->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QTest::mouseClick(form.Btn_SelectOutputDLL, Qt::LeftButton);
    EXPECT_EQ(form.Ed_OutputDLLName->text().toStdString(), path);
    EXPECT_EQ(Lines(form).value(0), Prefix(path) + "OK");
    // Nothing reaches the settings before OK.
    EXPECT_STREQ(MConfig.AudioOutputDeviceOrDriver, "out.so");
}

TEST_F(AudioIODLLWindow, OkStoresTheFourFieldsAndCancelNone)
{
    struct Case {
        QPushButton* TAudioIODLLControlForm::*button;
        bool stored;
    };
    for (const Case c : {Case{&TAudioIODLLControlForm::Btn_Cancel, false},
                         Case{&TAudioIODLLControlForm::Btn_Ok, true}}) {
        TAudioIODLLControlForm form;
        form.show();
        EXPECT_EQ(form.Ed_InputDLLName->text(), "in.so");
        EXPECT_EQ(form.Ed_InputStreamID->text(), "in-id");
        EXPECT_EQ(form.Ed_OutputDLLName->text(), "out.so");
        EXPECT_EQ(form.Ed_OutputStreamID->text(), "out-id");
        form.Ed_InputDLLName->setText("a.so");
        form.Ed_InputStreamID->setText("a-id");
        form.Ed_OutputDLLName->setText("b.so");
        form.Ed_OutputStreamID->setText(QString(300, 'x'));  // longer than a setting holds
        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, c.stored ? "a.so" : "in.so");
        EXPECT_STREQ(UConfig.AudioInputStreamID, c.stored ? "a-id" : "in-id");
        EXPECT_STREQ(MConfig.AudioOutputDeviceOrDriver, c.stored ? "b.so" : "out.so");
        EXPECT_EQ(std::string(UConfig.AudioOutputStreamID), c.stored ? std::string(255, 'x') : "out-id");
    }
}

TEST_F(AudioIODLLWindow, HelpOpensThePageOfTheLibrarySettings)
{
    TAudioIODLLControlForm form;
    form.show();
    test_support::HelpButtonProbe help;
    EXPECT_NE(help.Click(form.Btn_Help).find("settings.htm#audio_io_library"), std::string::npos);
    EXPECT_TRUE(form.isVisible());
}

}  // namespace

}  // namespace audio_io_dll_window_test
