// The digimode terminal TTerminalForm (windows 14..17 for the channels 0..3): a receive text
// window, a transmit text window, the tuning scope, receive and transmit frequencies with AFC
// and squelch, the RX/TX/off panel and the menus. Its 100-ms timer does the channel's slow work
// on the main thread; the transmit feed runs when the modulator has taken a character.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "digimodes/terminal_hell.h"
#include "digimodes/terminal_logic.h"
#include "digimodes/terminal_rx.h"
#include "digimodes/terminal_tx.h"

class QAction;
class QCheckBox;
class QFile;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QSocketNotifier;
class QTextEdit;
class QTimer;
class TTermSquelchPanel;

class TTerminalForm : public QWidget {
  public:
    explicit TTerminalForm(QWidget* parent = nullptr);
    ~TTerminalForm() override;

    void InitForChannel(int channel);
    int Channel() const { return channel_; }
    void SaveWindowPosition();
    void RestoreWindowPosition();
    void ShowConfigDialog(int page);

    // Timer step and the operations the other parts use.
    void Timer1Timer();
    void RefreshCaption();
    void RefreshFrequencyControls();
    // The modem's receive frequency, which the sound thread's AFC moves under the channel's lock.
    double ModemRxFrequency();
    void SetModemRxFrequency(double frequency);
    void ApplyChannelSettings();
    void StartTransmitting();
    int FeedTxText();
    void UpdateSquelchDisplay();
    void CloneSettingsTo(int target);
    void ShowDigimodeDLLStatus();

    // Receive output and the decoder log.
    void DrainRxRing();
    void ShowRxChar(int code);
    void ShowRxString(const char* text);
    bool StartLogging(const std::string& fileName);
    void StopLogging();
    bool IsLogging() const { return log_.IsOpen(); }

    // Raw bits from a text file, decoded in slices from the event loop; Escape aborts.
    void DecodeRawBitFile(const QString& fileName);
    bool IsDecodingRawBits() const { return rawFile_ != nullptr; }

    // Transmit window.
    bool PutTxChar(int character);
    bool IsTxBufferFullOrAlmostFull();
    void ClearTxBuffers();
    void RecolourTxText();
    int32_t TxPosition() const { return tx_.Position; }

    // Hell transmit strip: the text drawn with a font and pictures, sent column by column.
    void SendHellColumns();
    void SetHellStripHeight(int minimum);
    void ClearHellStrip();
    void EraseHellArea(int x1, int y1, int y2, int x2);
    bool InsertHellImage(const std::string& fileName);
    void UndoHellChar();
    void SetHellInverse(bool inverse);
    void SelectHellFontClick();
    // The font of the channel's settings (after they may have changed).
    void ApplyHellFont();
    const C_TermHellStrip& HellStrip() const { return hell_; }

    // Handlers (named as the window's events).
    void Pnl_RxTxOffClick();
    void MI_RcvClick();
    void MI_TxClick();
    void MI_StopClick();
    void MI_SendTestToneClick();
    void MI_BeaconModeClick();
    void Menu_CloseClick();
    void Btn_FreqRxStep(int sign);
    void Btn_FreqTxStep(int sign);
    void Ed_Fcenter_RXChange();
    void Ed_Fcenter_TXChange();
    void Chk_AFCClick();
    void Pnl_SquelchMouseDown(int y);
    void RichEd_TransmitKeyDown(int key);
    void RichEd_TransmitChange();
    void ClearTxBufferClick();
    void SetTxPosToCursorClick();
    void Chk_RxWindowPausedClick();
    void MI_StartStopLoggingClick();
    void LoadTxText(const QString& fileName);
    bool SaveRxText(const QString& fileName);

    // Controls.
    QMenuBar* MainMenu = nullptr;
    QMenu* Menu_File = nullptr;
    QAction* MI_SignalSource = nullptr;  // the submenus' own items, captioned when Settings opens
    QAction* MI_InputType = nullptr;
    QMenu* Pop_TuningScope = nullptr;    // the tuning scope image's pop-up
    QAction* MI_ScopeModes[5] = {};      // scope modes 1..5
    QAction* MI_ScopeCommonArea = nullptr;
    QAction* MI_SlowFadeScope = nullptr;
    QAction* MI_ScopeStopped2 = nullptr;
    QAction* MI_StartStopLogging = nullptr;
    QAction* MI_BeaconMode = nullptr;
    QGroupBox* Grp_Tuning = nullptr;
    QGroupBox* Grp_Receive = nullptr;
    QGroupBox* Grp_Transmit = nullptr;
    QLabel* Img_TuningScope = nullptr;
    QLineEdit* Ed_Fcenter_RX = nullptr;
    QLineEdit* Ed_Fcenter_TX = nullptr;
    TTermSquelchPanel* Pnl_Squelch = nullptr;
    QCheckBox* Chk_AFC = nullptr;
    QWidget* Pnl_RxTxOff = nullptr;
    QLabel* Lab_RxTxInfo1 = nullptr;
    QLabel* Lab_RxTxInfo2 = nullptr;
    QLabel* Shp_RxTxLed = nullptr;
    QCheckBox* Chk_RxWindowPaused = nullptr;
    QLabel* Lab_Debug1 = nullptr;
    QLabel* Lab_Debug2 = nullptr;
    QLabel* Lab_SyncPos = nullptr;
    QLabel* Lab_SyncJit = nullptr;
    QLineEdit* Ed_Status = nullptr;
    QTextEdit* RichEd_Receive = nullptr;
    QTextEdit* RichEd_Transmit = nullptr;
    QScrollArea* Scb_HellTxStrip = nullptr;
    QLabel* Img_HellTx = nullptr;
    QLabel* Lab_TxMsg = nullptr;
    QTimer* Timer1 = nullptr;

    // The text of the "Debugging Info #1" box.
    QString DebugInfoText() const;

    // State the tests look at.
    uint32_t ShownLedColour() const { return shownLed_; }
    const QImage& ScopeImage() const { return scope_; }

  protected:
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, class QEvent* event) override;

  private:
    void BuildControls();
    // Left and top from the stored placement, brought onto the screen.
    void RestoreWindowPlace();
    void BuildMenus();
    void BuildSourceMenus(QMenu* settings);
    void BuildHelpMenu();
    void BuildScopePopup();
    void ShowDebugInfo();
    void OnTxCharTaken();
    void ShowStateDisplay(bool slowTick);
    void ShowStatusIfChanged();
    void DrawScopeIfDue();
    void ServeReceiveOutput();
    void ServePendingCommand();
    void RawBitSlice();
    void FinishRawBits(bool aborted);
    void ColourTx(int from, int to, bool red);
    void AppendRxText(std::string_view text, bool red);
    void FlushRxText();
    std::string TxTextLatin1() const;
    void SetEditText(QLineEdit* edit, const std::string& text);
    void ShowStatus(const QString& text);
    void ShowHellStrip();
    bool HellMode() const;

    int channel_ = 0;
    bool initialised_ = false;
    int updateGuard_ = 0;
    int shownSquelchLevel_ = -1;
    int shownSquelchThreshold_ = -1;
    int shownStatusCount_ = -1;
    double shownRxFreq_ = 0.0;
    double shownTxFreq_ = 0.0;
    int shownState_ = -1;
    int shownIdle_ = -1;
    uint32_t shownLed_ = 0;
    T_TermCountdowns countdowns_;
    int lastSampleRate_ = 0;
    int lastOperMode_ = -1;
    int lineBreakCountdown_ = 0;
    bool typed_ = true;
    bool stopArmed_ = false;
    T_TermTxText tx_;
    C_TermHellStrip hell_;
    C_TermLog log_;
    QImage scope_;
    QSocketNotifier* txNotifier_ = nullptr;
    std::unique_ptr<QFile> rawFile_;
    C_RawBitReader rawReader_;
    bool rawAbort_ = false;
    std::string pendingRx_;  // received code-page text not yet in the window
    int lastRxCharacter_ = 0;  // the character shown last (a LF after a CR adds no line)
    bool pendingRxRed_ = false;
    int rxBatch_ = 0;
};

// The terminals by channel; null while a terminal does not exist (main thread only).
extern TTerminalForm* TerminalForms[4];
// The settings dialog while one is shown (there is one at a time).
extern class TTerminalDialog* TerminalDialog;

// After the Hell font settings of a channel may have changed: its terminal (if any) takes the
// font and applies the settings on its next tick. Channels outside 0..3 are ignored.
void ApplyHellFontToTerminal(int channel);

// Registers the four terminals as numbered child windows.
void TERMINALUI_Install(QWidget* mainWindow);
