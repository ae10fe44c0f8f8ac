// The spectrum replay window: plays the spectrum buffer back as audio through the program's
// spectrum player and edits the [SpectrumPlayer] settings (gain, input band, shift, end mode,
// speed) while showing where the replay stands.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

class TSpecReplayF : public QWidget {
    Q_OBJECT

public:
    explicit TSpecReplayF(QWidget* owner = nullptr);
    ~TSpecReplayF() override;

    QLabel *Lab_Info = nullptr, *Lab_StartTime = nullptr, *Lab_EndTime = nullptr;
    QLineEdit* Ed_CurrPlayTime = nullptr;
    QSlider *TB_Time = nullptr, *TB_Gain = nullptr;
    QLineEdit* Ed_OutputGain = nullptr;
    QCheckBox* Chk_FreqLimit = nullptr;
    QLineEdit *Ed_FinMin = nullptr, *Ed_FinMax = nullptr;
    QCheckBox* Chk_FreqShift = nullptr;
    QLineEdit* Ed_FoutMin = nullptr;
    QComboBox* CB_LoopMode = nullptr;
    QLineEdit* Ed_Speed = nullptr;
    QCheckBox *Chk_StayOnTop = nullptr, *Chk_AddOutputs = nullptr;
    QPushButton *Btn_Start = nullptr, *Btn_Stop = nullptr, *Btn_Help = nullptr, *Btn_Exit = nullptr;
    QTimer* Timer1 = nullptr;

    void FormShow();
    void Timer1Timer();
    void OnCtrlChange();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ApplyControls();
    void ShowGain();
    void FollowStayOnTop();
    void Btn_StartClick();
    void TB_TimeChange(int position);
    void TB_GainChange(int position);
    void Ed_OutputGainChange(const QString& text);

    int updating_ = 0;
    int tick_ = 0;
    int shownStartEnabled_ = -1;
    int shownState_ = -1;
    double shownStart_ = -1.0, shownEnd_ = -1.0, shownPlayTime_ = -1.0;
};

// Installs the window's show and close entries for the replay function (made on first show,
// owned by the main window).
void SPECREPLAYUI_Install(QWidget* mainWindow);
// The window when it exists.
TSpecReplayF* SPECREPLAYUI_Form();
