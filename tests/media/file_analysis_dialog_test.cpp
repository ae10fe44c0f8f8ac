// The "Audio file analysis" dialog: its type table and recount without widgets, and the window
// offscreen through its controls: the full-scale value that follows the type, the sample count
// that follows channels and type, the resolution line, the edge cases of OK (no type chosen, a
// bad rate or channel count, a date that does not read), a 3 GB record, and the hook.
#include "media/ui/audio_file_prop_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "media/audio_file_types.h"
#include "media/file_analysis_dialog.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"

namespace file_analysis_dialog_test {

namespace {

// One mono record of 44100 two-byte samples, so 88200 data bytes: the recounts further down start
// from that number. The quarter second in the start time is exact in a double, so a start time
// that was rounded to whole seconds would show.
T_AudioFileParams Record()
{
    T_AudioFileParams r{};
    r.Mode = 1;
    r.FileSampleRate = 48000.0;
    r.ProcessingSampleRate = 48000.0;
    r.Channels = 1;
    r.BytesPerSample = 2;
    r.DataTypeFlags = 0;
    r.FullScaleValue = 32767.0;
    r.NumberOfSamples = 44100;
    r.StartTime = 1700000000.25;
    return r;
}

TEST(FileAnalysisTypes, IndexAndTableAgree)
{
    for (int index = 0; index < AFILEPROP_NUM_DATA_TYPES; ++index) {
        // Both start values have to be overwritten: 99 bytes is no sample size of the table, and
        // the big-endian flag must be cleared by the false argument.
        int32_t bytes = 99;
        int32_t flags = AUDIO_DATA_BIG_ENDIAN;
        AFILEPROP_SetDataType(index, false, &bytes, &flags);
        EXPECT_EQ(AFILEPROP_DataTypeIndex(bytes, flags), index);
        EXPECT_EQ(flags & AUDIO_DATA_BIG_ENDIAN, 0);
    }
    int32_t bytes = 2;
    int32_t flags = AUDIO_DATA_UNSIGNED;
    AFILEPROP_SetDataType(-1, true, &bytes, &flags);  // no item: nothing changes
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(flags, AUDIO_DATA_UNSIGNED);
    // Index 5 is the three-byte type. The unsigned flag left from before must go and the
    // big-endian flag must come, so the flags are replaced and not added to.
    AFILEPROP_SetDataType(5, true, &bytes, &flags);
    EXPECT_EQ(bytes, 3);
    EXPECT_EQ(flags, AUDIO_DATA_BIG_ENDIAN);
    // No entry has five bytes per sample, which gives -1, the same value that stands for "no item"
    // in the combo box.
    EXPECT_EQ(AFILEPROP_DataTypeIndex(5, 0), -1);
}

TEST(FileAnalysisTypes, RecountInSixtyFourBits)
{
    EXPECT_EQ(AFILEPROP_RecountSamples(88200, 2, 2), 22050);
    // 3 << 30 is 3221225472, more than a signed 32-bit integer holds; halved it is 1610612736.
    EXPECT_EQ(AFILEPROP_RecountSamples(3LL << 30, 1, 2), (3LL << 30) / 2);
    // A channel count or sample size of zero would be a division by zero, so it is answered with
    // -1.
    EXPECT_EQ(AFILEPROP_RecountSamples(88200, 0, 2), -1);
    EXPECT_EQ(AFILEPROP_RecountSamples(88200, 1, 0), -1);
}

// Show() takes the FFT settings from the global UConfig and Store() writes back to it, so the
// fixture saves and restores what the tests touch. Without that, the result of a later test would
// depend on the order of the run.
class FileAnalysisDialog : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UConfig.Analyser[0].Channel[0];
        savedOptions_ = UConfig.WaveAnalysisOptions;
        // Size 65536 and divisor 4 have to be set before Show(), which fills the controls from
        // them; the resolution test relies on both.
        UConfig.Analyser[0].Channel[0].NrOfSamples = 65536;
        UConfig.Analyser[0].Channel[0].RateDivisor = 4;
        dialog_.Show(record_);
    }
    void TearDown() override
    {
        UConfig.Analyser[0].Channel[0] = saved_;
        UConfig.WaveAnalysisOptions = savedOptions_;
    }
    template <typename T>
    T* Find(const char* name)
    {
        T* w = dialog_.findChild<T*>(QString::fromLatin1(name));
        // A gtest ASSERT cannot stand in a function that returns a value, so a missing control is
        // recorded here by its name and the null goes back to the caller.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    T_AudioFileParams record_ = Record();
    TAudioFilePropFrm dialog_;
    T_AnalyserChannelConfig saved_{};
    int32_t savedOptions_ = 0;
};

TEST_F(FileAnalysisDialog, TheTypeSetsTheFullScaleValue)
{
    auto* type = Find<QComboBox>("Cb_DataType");
    auto* fullScale = Find<QLineEdit>("Ed_FullScaleValue");
    EXPECT_EQ(type->currentText(), "16 bit signed");
    // 65535 is 2^16 - 1. For an integer type the value follows from the type, so the field is
    // locked.
    type->setCurrentIndex(4);
    EXPECT_EQ(fullScale->text(), "65535");
    EXPECT_FALSE(fullScale->isEnabled());
    type->setCurrentIndex(7);
    EXPECT_EQ(fullScale->text(), "1.0");
    EXPECT_TRUE(fullScale->isEnabled());
    fullScale->setText("0.5");
    // setText() does not emit textEdited, the signal Qt sends for typing, so it is emitted by hand
    // to mark the value as the user's.
    emit fullScale->textEdited("0.5");
    type->setCurrentIndex(8);
    EXPECT_EQ(fullScale->text(), "0.5");  // the user's value stays
    // Going back to an integer type replaces even the user's value, since 24 bits fix the full
    // scale at 2^23 - 1.
    type->setCurrentIndex(5);
    EXPECT_EQ(fullScale->text(), "2^23 - 1");
}

TEST_F(FileAnalysisDialog, ChannelsAndTypeRecountTheSamples)
{
    auto* samples = Find<QLineEdit>("Ed_NumberOfSamples");
    EXPECT_FALSE(Find<QCheckBox>("Chk_IQ_input")->isEnabled());
    // The byte count stays at 88200 and is divided anew: 88200 / (2 channels * 2 bytes) = 22050. A
    // second channel also makes I/Q input possible, which enables its box.
    Find<QLineEdit>("Ed_NrChannels")->setText("2");
    EXPECT_EQ(samples->text(), "22050");
    EXPECT_TRUE(Find<QCheckBox>("Chk_IQ_input")->isEnabled());
    Find<QComboBox>("Cb_DataType")->setCurrentIndex(1);  // 8 bit: 88200 / 2
    EXPECT_EQ(samples->text(), "44100");
}

TEST_F(FileAnalysisDialog, TheResolutionFollowsSizeAndDecimation)
{
    // The resolution is rate / divisor / FFT size: 48000 / 4 / 65536 = 0.183 Hz. Without
    // decimation it is four times as coarse, 0.732 Hz.
    EXPECT_EQ(Find<QLabel>("Lab_FftRez")->text(), "-> rez=0.183 Hz");
    Find<QLineEdit>("Ed_Decimate")->setText("1");
    EXPECT_EQ(Find<QLabel>("Lab_FftRez")->text(), "-> rez=0.732 Hz");
}

TEST_F(FileAnalysisDialog, TheIqBoxesExcludeEachOther)
{
    // Two channels come first: the boxes are disabled for a mono record, and click() does nothing
    // on a disabled button.
    Find<QLineEdit>("Ed_NrChannels")->setText("2");
    Find<QCheckBox>("Chk_IQ_input")->click();
    Find<QCheckBox>("Chk_QI_input")->click();
    EXPECT_FALSE(Find<QCheckBox>("Chk_IQ_input")->isChecked());
    dialog_.Store(&record_);
    // The Q/I box alone stores both fields: IQ says that the channels are a pair, QInverted that
    // they are swapped.
    EXPECT_EQ(record_.IQ, 1);
    EXPECT_EQ(record_.QInverted, 1);
}

TEST_F(FileAnalysisDialog, OkKeepsWhatCannotBeUsed)
{
    // Each of these inputs is unusable by itself, and Store() must leave the matching field of the
    // record as it was instead of writing a zero or refusing the whole dialog.
    Find<QComboBox>("Cb_DataType")->setCurrentIndex(-1);
    Find<QLineEdit>("Ed_FileSampleRate")->setText("0");
    Find<QLineEdit>("Ed_NrChannels")->setText("0");
    Find<QLineEdit>("Ed_Time")->setText("25:99");
    dialog_.Store(&record_);
    EXPECT_EQ(record_.BytesPerSample, 2);
    EXPECT_EQ(record_.DataTypeFlags, 0);
    EXPECT_DOUBLE_EQ(record_.FileSampleRate, 48000.0);
    EXPECT_EQ(record_.Channels, 1);
    EXPECT_DOUBLE_EQ(record_.StartTime, 1700000000.25);
}

TEST_F(FileAnalysisDialog, OkStoresTheEditedValues)
{
    Find<QLineEdit>("Ed_FileSampleRate")->setText("44100");
    Find<QComboBox>("Cb_DataType")->setCurrentIndex(7);
    Find<QComboBox>("Cb_ByteOrder")->setCurrentIndex(1);
    // The field takes a technical suffix: "2m" is read as 2 milli, 0.002.
    Find<QLineEdit>("Ed_FullScaleValue")->setText("2m");
    Find<QLineEdit>("Ed_Date")->setText("2024-03-01");
    Find<QLineEdit>("Ed_Time")->setText("12:00:01.5");
    Find<QCheckBox>("Chk_Debug")->click();
    Find<QComboBox>("CB_FftSize")->setCurrentText("1024");
    dialog_.Store(&record_);
    EXPECT_DOUBLE_EQ(record_.FileSampleRate, 44100.0);
    EXPECT_EQ(record_.BytesPerSample, 4);
    EXPECT_EQ(record_.DataTypeFlags, AUDIO_DATA_FLOAT | AUDIO_DATA_BIG_ENDIAN);
    EXPECT_DOUBLE_EQ(record_.FullScaleValue, 0.002);
    // Date and time are joined and read as UTC: 2024-03-01 00:00 is 1709251200, plus 43201.5 s
    // gives 1709294401.5.
    EXPECT_DOUBLE_EQ(record_.StartTime, 1709294401.5);
    EXPECT_NE(UConfig.WaveAnalysisOptions & CFG_FILE_ANALYSIS_DEBUG, 0);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 1024);
}

TEST_F(FileAnalysisDialog, AThreeGigabyteRecordCountsWithoutWrapping)
{
    record_.NumberOfSamples = 3LL << 29;  // 1.5 G samples of 2 bytes: 3 GB
    dialog_.Show(record_);
    Find<QLineEdit>("Ed_NrChannels")->setText("2");
    // 3 << 30 bytes over 2 channels of 2 bytes is 3 << 28, or 805306368 samples. The count itself
    // would fit 32 bits; the byte count on the way to it would not.
    EXPECT_EQ(Find<QLineEdit>("Ed_NumberOfSamples")->text().toLongLong(), 3LL << 28);
}

TEST(FileAnalysisHook, TheInstalledDialogRunsOnACopyAndOkHandsItBack)
{
    T_AudioFileParams r = Record();
    EXPECT_EQ(AFILEPROP_RunDialog("File analysis - x.raw", &r), 1);  // nothing installed: values stand
    AFILEPROP_SetDialog(AFILEPROP_ShowDialog);
    // The handler has to be set up before AFILEPROP_RunDialog, which does not return until the
    // dialog is closed.
    test_support::WhenModal<TAudioFilePropFrm>([](TAudioFilePropFrm* d) {
        EXPECT_EQ(d->windowTitle(), "File analysis - x.raw");
        d->findChild<QLineEdit*>("Ed_NrChannels")->setText("2");
        auto* box = d->findChild<QDialogButtonBox*>();
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(AFILEPROP_RunDialog("File analysis - x.raw", &r), 0);
    // The channel count was edited to 2 before Cancel, yet the caller's record still has 1,
    // because the dialog worked on a copy.
    EXPECT_EQ(r.Channels, 1);
    test_support::WhenModal<TAudioFilePropFrm>([](TAudioFilePropFrm* d) {
        d->findChild<QLineEdit*>("Ed_NrChannels")->setText("2");
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_OK"), Qt::LeftButton);
    });
    EXPECT_EQ(AFILEPROP_RunDialog("File analysis - x.raw", &r), 1);
    EXPECT_EQ(r.Channels, 2);
    // The hook is global, so it is taken out again; otherwise a later test that runs the dialog
    // would find this one installed.
    AFILEPROP_SetDialog(nullptr);
}

}  // namespace

}  // namespace file_analysis_dialog_test
