// The modal "Audio file analysis" dialog TAudioFilePropFrm: the sample format, rate, channels,
// start time and analysis settings of a file whose header does not tell them. It edits a copy
// of the record and hands it back on OK; the main window installs AFILEPROP_ShowDialog.
#pragma once

#include <QDialog>

#include "media/analysis_input_record.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TAudioFilePropFrm : public QDialog {
    Q_OBJECT

public:
    explicit TAudioFilePropFrm(QWidget* owner = nullptr);

    // Controls from the record (and the analysis settings of the configuration).
    void Show(const T_AudioFileParams& record);
    // The controls back into the record (and the configuration).
    void Store(T_AudioFileParams* record) const;

private:
    void OnChannelsChanged();
    void OnDataTypeChanged();
    void ShowResolution();
    void RecountSamples();

    QLineEdit* Ed_FileSampleRate = nullptr;
    QLineEdit* Ed_ProcSampleRate = nullptr;
    QLineEdit* Ed_NrChannels = nullptr;
    QComboBox* Cb_DataType = nullptr;
    QComboBox* Cb_ByteOrder = nullptr;
    QLineEdit* Ed_FullScaleValue = nullptr;
    QCheckBox* Chk_IQ_input = nullptr;
    QCheckBox* Chk_QI_input = nullptr;
    QLineEdit* Ed_NumberOfSamples = nullptr;
    QLineEdit* Ed_FreqOffset = nullptr;
    QLineEdit* Ed_Date = nullptr;
    QLineEdit* Ed_Time = nullptr;
    QComboBox* CB_FftSize = nullptr;
    QLineEdit* Ed_Decimate = nullptr;
    QLabel* Lab_FftRez = nullptr;
    QComboBox* CB_SpeedIndex = nullptr;
    QComboBox* CB_ScrollInterval = nullptr;
    QCheckBox* Chk_LimitFreqRangeToAudioBW = nullptr;
    QCheckBox* Chk_PlayEndlessLoop = nullptr;
    QCheckBox* Chk_Debug = nullptr;

    int64_t fileBytes_ = 0;          // samples x bytes x channels when the dialog opened
    bool fullScaleByProgram_ = true;  // the full-scale text was written by the program, not typed
    int guard_ = 0;                   // re-entry guard of the change handlers
};

// Runs the dialog modally with the caption on a copy of the record; 1 and the edited record on
// OK, else 0 and the record unchanged.
int AFILEPROP_ShowDialog(const char* caption, T_AudioFileParams* record);
