// The "Audio file analysis" dialog.
#include "media/ui/audio_file_prop_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>

#include "config/config_store.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "media/audio_file_types.h"
#include "media/file_analysis_dialog.h"
#include "script/interpreter_context.h"
#include "util/date_time.h"
#include "util/help_launcher.h"

namespace {

// Formats with maxDecimals places, then cuts trailing zeros down to minDecimals. Number(44100.5,
// 6, 1) starts as "44100.500000" and ends as "44100.5"; 8000 ends as "8000.0". maxDecimals must be
// at least 1, since the cut relies on finding a decimal point.
QString Number(double value, int maxDecimals, int minDecimals)
{
    QString text = QString::number(value, 'f', maxDecimals);
    const int dot = static_cast<int>(text.indexOf('.'));
    int cut = static_cast<int>(text.size());
    while (cut - 1 > dot + minDecimals && text[cut - 1] == '0') --cut;
    // With no decimals required, the loop stops right behind the point, which is then removed as
    // well.
    if (minDecimals == 0 && cut - 1 == dot) --cut;
    return text.left(cut);
}

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The full-scale texts of the integer types ("unknown" and the floats have none).
const char* const kIntegerFullScale[AFILEPROP_NUM_DATA_TYPES] = {nullptr,     "127",      "255",      "32767", "65535",
                                                                 "2^23 - 1",  "2^24 - 1", nullptr,    nullptr};

// Surrounding blanks are ignored; def is handed on as the fallback, which lets Store pass the
// record's old value.
double ReadDouble(const QLineEdit* edit, double def)
{
    return CFG_StrToFloatDef(edit->text().trimmed().toUtf8().constData(), def);
}

}  // namespace

// Builds the widgets, lays them out and only then connects the signals, so filling the combo boxes
// here triggers no handler. The widgets start without a parent; Qt hands them to the dialog once
// their layouts are attached to it, and the dialog deletes them.
TAudioFilePropFrm::TAudioFilePropFrm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AudioFilePropFrm"));
    setWindowTitle(QStringLiteral("Audio file analysis"));
    setModal(true);
    Ed_FileSampleRate = Named(new QLineEdit, "Ed_FileSampleRate");
    Ed_ProcSampleRate = Named(new QLineEdit, "Ed_ProcSampleRate");
    // Disabled for the user, yet not just decoration: ShowResolution and Store both read the rate
    // back from this text.
    Ed_ProcSampleRate->setEnabled(false);
    Ed_NrChannels = Named(new QLineEdit, "Ed_NrChannels");
    Cb_DataType = Named(new QComboBox, "Cb_DataType");
    // The position in this list is the data type index used for AFILEPROP_DataTypes, for
    // kIntegerFullScale and by AFILEPROP_SetDataType, so all of them must keep the same order.
    Cb_DataType->addItems({"unknown", "8 bit signed", "8 bit unsigned", "16 bit signed", "16 bit unsigned", "24 bit signed",
                           "24 bit unsigned", "float32", "float64"});
    Cb_ByteOrder = Named(new QComboBox, "Cb_ByteOrder");
    Cb_ByteOrder->addItems({"Little endian (Intel)", "Big endian (Motorola)"});
    Ed_FullScaleValue = Named(new QLineEdit, "Ed_FullScaleValue");
    Chk_IQ_input = Named(new QCheckBox(QStringLiteral("using I/Q-samples")), "Chk_IQ_input");
    Chk_QI_input = Named(new QCheckBox(QStringLiteral("using I/-Q-samples")), "Chk_QI_input");
    auto* iqHelp = Named(new QPushButton(QStringLiteral("?")), "Btn_HelpOnIQ");
    Ed_NumberOfSamples = Named(new QLineEdit, "Ed_NumberOfSamples");
    Ed_FreqOffset = Named(new QLineEdit, "Ed_FreqOffset");
    Ed_Date = Named(new QLineEdit, "Ed_Date");
    Ed_Time = Named(new QLineEdit, "Ed_Time");
    CB_FftSize = Named(new QComboBox, "CB_FftSize");
    // Offers the powers of two from 4 to 524288, 18 entries. Show looks a size up by its text, so
    // the items must stay plain decimal numbers.
    for (int size = 4; size <= 524288; size *= 2) CB_FftSize->addItem(QString::number(size));
    Ed_Decimate = Named(new QLineEdit, "Ed_Decimate");
    Lab_FftRez = Named(new QLabel, "Lab_FftRez");
    CB_SpeedIndex = Named(new QComboBox, "CB_SpeedIndex");
    // The item position itself is stored as SpeedIndex, and that of the next box as ScrollMode;
    // inserting an item in the middle would change the meaning of stored values.
    CB_SpeedIndex->addItems({"slow, smooth scroll", "medium, rapid scroll", "fast, occasional waterfall updates"});
    CB_ScrollInterval = Named(new QComboBox, "CB_ScrollInterval");
    CB_ScrollInterval->addItems(
        {"as set for real-time operation", "automatic, for 50% FFT overlap", "automatic, fill one spectrogram screen"});
    Chk_LimitFreqRangeToAudioBW = Named(new QCheckBox(QStringLiteral("limit displayed frequency range")), "Chk_LimitFreqRangeToAudioBW");
    Chk_PlayEndlessLoop = Named(new QCheckBox(QStringLiteral("play/analyze in an endless loop")), "Chk_PlayEndlessLoop");
    Chk_Debug = Named(new QCheckBox(QStringLiteral("debug mode")), "Chk_Debug");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File sample rate"), Ed_FileSampleRate);
    form->addRow(QStringLiteral("Processing sample rate"), Ed_ProcSampleRate);
    form->addRow(QStringLiteral("Channels"), Ed_NrChannels);
    form->addRow(QStringLiteral("Data type"), Cb_DataType);
    form->addRow(QStringLiteral("Byte order"), Cb_ByteOrder);
    form->addRow(QStringLiteral("0 dBfs at"), Ed_FullScaleValue);
    auto* iq = new QHBoxLayout;
    iq->addWidget(Chk_IQ_input);
    iq->addWidget(Chk_QI_input);
    iq->addWidget(iqHelp);
    form->addRow(QString(), iq);
    form->addRow(QStringLiteral("Number of samples"), Ed_NumberOfSamples);
    form->addRow(QStringLiteral("Frequency offset"), Ed_FreqOffset);
    auto* when = new QHBoxLayout;
    when->addWidget(Ed_Date);
    when->addWidget(Ed_Time);
    form->addRow(QStringLiteral("First sample (date, time)"), when);
    form->addRow(QStringLiteral("FFT points"), CB_FftSize);
    form->addRow(QStringLiteral("Decimation"), Ed_Decimate);
    form->addRow(QString(), Lab_FftRez);
    form->addRow(QStringLiteral("Speed"), CB_SpeedIndex);
    form->addRow(QStringLiteral("Scroll interval"), CB_ScrollInterval);
    form->addRow(QString(), Chk_LimitFreqRangeToAudioBW);
    form->addRow(QString(), Chk_PlayEndlessLoop);
    form->addRow(QString(), Chk_Debug);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { HELP_ShowTopic(1401); });
    connect(iqHelp, &QPushButton::clicked, this, [] { HELP_ShowTopic(1402); });
    connect(Ed_NrChannels, &QLineEdit::textChanged, this, [this] { OnChannelsChanged(); });
    connect(Cb_DataType, &QComboBox::currentIndexChanged, this, [this] { OnDataTypeChanged(); });
    // textEdited fires for typing but not for setText, so the flag drops only when the user has
    // entered a full-scale value of their own.
    connect(Ed_FullScaleValue, &QLineEdit::textEdited, this, [this] { fullScaleByProgram_ = false; });
    connect(CB_FftSize, &QComboBox::currentIndexChanged, this, [this] { ShowResolution(); });
    connect(Ed_Decimate, &QLineEdit::textChanged, this, [this] { ShowResolution(); });
    // The two boxes exclude each other, but both may be off. setChecked does not emit clicked, so
    // clearing the other box cannot start a chain of calls.
    connect(Chk_IQ_input, &QCheckBox::clicked, this, [this](bool on) {
        if (on) Chk_QI_input->setChecked(false);
    });
    connect(Chk_QI_input, &QCheckBox::clicked, this, [this](bool on) {
        if (on) Chk_IQ_input->setChecked(false);
    });
}

// Copies the record into the widgets. FFT size, decimation and the debug switch come from UConfig
// instead, and Store writes them back there.
void TAudioFilePropFrm::Show(const T_AudioFileParams& r)
{
    // Setting the texts and indexes below emits change signals. While guard_ is above 0, the
    // channel and data type handlers return at once and cannot overwrite the sample count or
    // full-scale value being loaded.
    ++guard_;
    // This byte total stays fixed while the dialog is open, so each recount starts from the same
    // size and rounding cannot add up over several changes. 1000 samples of 2 bytes in 2 channels
    // give 4000.
    fileBytes_ = r.NumberOfSamples * r.BytesPerSample * r.Channels;  // 64-bit: files above 2 GiB
    Ed_FileSampleRate->setText(Number(r.FileSampleRate, 6, 1));
    // In mode 1 the file rate stands in for the processing rate, and since Store reads this field,
    // accepting the dialog puts the displayed rate into ProcessingSampleRate.
    Ed_ProcSampleRate->setText(Number(r.Mode == 1 ? r.FileSampleRate : r.ProcessingSampleRate, 6, 1));
    Ed_NrChannels->setText(QString::number(r.Channels));
    Chk_IQ_input->setChecked(r.IQ != 0 && r.QInverted == 0);
    Chk_QI_input->setChecked(r.IQ != 0 && r.QInverted != 0);
    Chk_IQ_input->setEnabled(r.Channels > 1);
    Chk_QI_input->setEnabled(r.Channels > 1);
    Cb_DataType->setCurrentIndex(AFILEPROP_DataTypeIndex(r.BytesPerSample, r.DataTypeFlags));
    Cb_ByteOrder->setCurrentIndex((r.DataTypeFlags & AUDIO_DATA_BIG_ENDIAN) != 0 ? 1 : 0);
    Ed_FullScaleValue->setText(Number(r.FullScaleValue, 1, 1));
    // The loaded value counts as set by the program, so a later switch to a float type replaces it
    // with "1.0".
    fullScaleByProgram_ = true;
    Ed_NumberOfSamples->setText(QString::number(r.NumberOfSamples));
    Ed_FreqOffset->setText(Number(r.FrequencyOffset, 6, 1));
    // A size that is not in the list gives index -1 and an empty selection; Store then leaves the
    // configured size alone.
    CB_FftSize->setCurrentIndex(CB_FftSize->findText(QString::number(UConfig.Analyser[0].Channel[0].NrOfSamples)));
    Ed_Decimate->setText(QString::number(UConfig.Analyser[0].Channel[0].RateDivisor));
    // An index outside the list falls back to the first item.
    CB_SpeedIndex->setCurrentIndex(r.SpeedIndex >= 0 && r.SpeedIndex < CB_SpeedIndex->count() ? r.SpeedIndex : 0);
    CB_ScrollInterval->setCurrentIndex(r.ScrollMode >= 0 && r.ScrollMode < CB_ScrollInterval->count() ? r.ScrollMode : 0);
    Chk_LimitFreqRangeToAudioBW->setChecked(r.LimitToAudioBandwidth != 0);
    Chk_PlayEndlessLoop->setChecked(r.EndlessLoop != 0);
    Chk_Debug->setChecked((UConfig.WaveAnalysisOptions & CFG_FILE_ANALYSIS_DEBUG) != 0);
    char text[80];
    UTL_FormatDateTime("YYYY-MM-DD", r.StartTime, text, sizeof text);
    Ed_Date->setText(QString::fromUtf8(text));
    UTL_FormatDateTime("hh:mm:ss.sss", r.StartTime, text, sizeof text);
    Ed_Time->setText(QString::fromUtf8(text));
    --guard_;
    // Needed as an explicit call because no signal of the processing rate field leads to the
    // resolution label.
    ShowResolution();
}

// Shows the width of one FFT bin: rate / (FFT size * decimation). 48000 Hz with 65536 points and
// decimation 1 gives 0.732 Hz.
void TAudioFilePropFrm::ShowResolution()
{
    const double rate = ReadDouble(Ed_ProcSampleRate, 0.0);
    int fft = CB_FftSize->currentText().toInt();
    int decimation = Ed_Decimate->text().trimmed().toInt();
    // Empty or unreadable text converts to 0; raising both factors to 1 prevents a division by
    // zero. The product is formed in double because 524288 * 4096 would already exceed an int.
    if (fft < 1) fft = 1;
    if (decimation < 1) decimation = 1;
    Lab_FftRez->setText(QStringLiteral("-> rez=%1 Hz").arg(Number(rate / (static_cast<double>(fft) * decimation), 3, 1)));
}

void TAudioFilePropFrm::RecountSamples()
{
    const int index = Cb_DataType->currentIndex();
    // Without a selection the index is -1 and must not reach the table, so 0 bytes are passed. A
    // negative result leaves the displayed count unchanged.
    const int32_t bytes = index >= 0 ? AFILEPROP_DataTypes[index].BytesPerSample : 0;
    const int64_t samples = AFILEPROP_RecountSamples(fileBytes_, Ed_NrChannels->text().trimmed().toInt(), bytes);
    if (samples >= 0) Ed_NumberOfSamples->setText(QString::number(samples));
}

void TAudioFilePropFrm::OnChannelsChanged()
{
    if (guard_ > 0) return;
    const bool several = Ed_NrChannels->text().trimmed().toInt() > 1;
    Chk_IQ_input->setEnabled(several);
    Chk_QI_input->setEnabled(several);
    RecountSamples();
}

void TAudioFilePropFrm::OnDataTypeChanged()
{
    if (guard_ > 0) return;
    ++guard_;
    RecountSamples();
    const int index = Cb_DataType->currentIndex();
    // Integer types have a fixed full scale, so its text is shown and locked. Some are formulas
    // such as "2^23 - 1", meant for display: Store does not evaluate the field for these types.
    if (index >= 1 && index <= 6) {
        Ed_FullScaleValue->setText(QString::fromLatin1(kIntegerFullScale[index]));
        Ed_FullScaleValue->setEnabled(false);
        fullScaleByProgram_ = true;
    } else if (index == 7 || index == 8) {
        // A value typed by the user survives a change between float32 and float64. Going through
        // an integer type sets the flag again, so the next float type starts at "1.0".
        if (fullScaleByProgram_ || Ed_FullScaleValue->text().trimmed().isEmpty()) {
            Ed_FullScaleValue->setText(QStringLiteral("1.0"));
            fullScaleByProgram_ = true;
        }
        Ed_FullScaleValue->setEnabled(true);
    } else {
        Ed_FullScaleValue->setEnabled(true);
    }
    --guard_;
}

// Writes the widgets into r and UConfig. Most fields are checked one by one, so an unusable entry
// keeps its old value without blocking the others.
void TAudioFilePropFrm::Store(T_AudioFileParams* r) const
{
    // A rate of 0 or less and fewer than one channel cannot be analysed: the old values stay.
    const double fileRate = ReadDouble(Ed_FileSampleRate, r->FileSampleRate);
    if (fileRate > 0.0) r->FileSampleRate = fileRate;
    const double processingRate = ReadDouble(Ed_ProcSampleRate, r->ProcessingSampleRate);
    if (processingRate > 0.0) r->ProcessingSampleRate = processingRate;
    bool ok = false;
    const int channels = Ed_NrChannels->text().trimmed().toInt(&ok);
    if (ok && channels >= 1) r->Channels = channels;
    // Either box turns I/Q on, and the second one also sets QInverted, so QInverted is never 1
    // while IQ is 0.
    r->IQ = Chk_IQ_input->isChecked() || Chk_QI_input->isChecked() ? 1 : 0;
    r->QInverted = Chk_QI_input->isChecked() ? 1 : 0;
    // Must come before the full-scale step, which tests the float flag of the newly chosen type
    // rather than the old one.
    AFILEPROP_SetDataType(Cb_DataType->currentIndex(), Cb_ByteOrder->currentIndex() == 1, &r->BytesPerSample, &r->DataTypeFlags);
    if ((r->DataTypeFlags & AUDIO_DATA_FLOAT) != 0) {
        r->FullScaleValue = CLI_EvalNumericText(8, Ed_FullScaleValue->text().toUtf8().constData(), r->FullScaleValue);
    }
    r->FrequencyOffset = ReadDouble(Ed_FreqOffset, r->FrequencyOffset);
    if (CB_FftSize->currentIndex() >= 0) UConfig.Analyser[0].Channel[0].NrOfSamples = CB_FftSize->currentText().toInt();
    const int decimation = Ed_Decimate->text().trimmed().toInt(&ok);
    if (ok && decimation >= 1) UConfig.Analyser[0].Channel[0].RateDivisor = decimation;
    r->SpeedIndex = CB_SpeedIndex->currentIndex() >= 0 ? CB_SpeedIndex->currentIndex() : r->SpeedIndex;
    r->ScrollMode = CB_ScrollInterval->currentIndex() >= 0 ? CB_ScrollInterval->currentIndex() : r->ScrollMode;
    r->LimitToAudioBandwidth = Chk_LimitFreqRangeToAudioBW->isChecked() ? 1 : 0;
    r->EndlessLoop = Chk_PlayEndlessLoop->isChecked() ? 1 : 0;
    // The helper changes one bit through a uint32_t pointer while the setting is signed, hence the
    // copy and the cast back; the other option bits are kept.
    auto options = static_cast<uint32_t>(UConfig.WaveAnalysisOptions);
    CFG_SetOrClearBits(Chk_Debug->isChecked(), &options, CFG_FILE_ANALYSIS_DEBUG);
    UConfig.WaveAnalysisOptions = static_cast<int32_t>(options);
    // The date and time must read as "YYYY-MM-DD hh:mm:ss.s"; anything else keeps the time.
    const QString when = Ed_Date->text().trimmed() + QLatin1Char(' ') + Ed_Time->text().trimmed();
    // Checks digit counts and separators only, so a one-digit month is refused here, while the
    // values are left to the parser. The fraction is optional, and Show's three decimals match.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d+)?$"));
    if (pattern.match(when).hasMatch()) {
        const QByteArray bytes = when.toUtf8();
        const char* cursor = bytes.constData();
        double time = 0.0;
        UTL_ParseDateTime("YYYY-MM-DD hh:mm:ss.s", &time, &cursor);
        // The parser advances the cursor; the time is taken only if it consumed the whole text.
        if (*cursor == '\0') r->StartTime = time;
    }
}

// Runs the dialog modally on a copy of the record. Cancel returns 0 with both the record and
// UConfig untouched, because Store is the only step that writes settings and runs after OK alone.
// Fields without a widget pass through the copy unchanged.
int AFILEPROP_ShowDialog(const char* caption, T_AudioFileParams* record)
{
    TAudioFilePropFrm dialog(QApplication::activeWindow());
    T_AudioFileParams copy = *record;
    dialog.Show(copy);
    // Replaces the constructor's default title; caption is read as UTF-8.
    dialog.setWindowTitle(QString::fromUtf8(caption));
    if (dialog.exec() != QDialog::Accepted) return 0;
    dialog.Store(&copy);
    *record = copy;
    return 1;
}
