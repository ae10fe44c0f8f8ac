// Windows 11 and 12, the input and output monitor scopes: a snapshot of a tap point drawn as
// a trace, with magnification fields, a popup menu for trigger, graticule, coupling, colours
// and stay-on-top. Each window hands its drawing to the main loop's snapshot hand-over.
#pragma once

#include <QWidget>

#include <cstdint>

#include "instruments/monitor_scope.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class TMonitorScope;

class TMonitorImage : public QWidget {
public:
    explicit TMonitorImage(TMonitorScope* scope);

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    TMonitorScope* scope_;
};

class TMonitorScope : public QWidget {
public:
    TMonitorScope(int index, QWidget* parent = nullptr);
    ~TMonitorScope() override;

    void LoadSettings();
    void SaveWindowPosition();
    void RestoreWindowPosition() { LoadSettings(); }
    // One snapshot from the main loop.
    void DrawSnapshot(const float* samples, float sampleRate, float fullScale, int32_t count);
    void PopupMenu1Popup();

    T_MonitorScopeState State;
    TBitmap Bitmap;
    TMonitorImage* Img = nullptr;
    QLineEdit* Ed_YAmpl = nullptr;
    QLineEdit* Ed_Timebase = nullptr;
    QLabel* Lab_Info = nullptr;
    QPushButton* Btn_Menu = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Menu_Trigger = nullptr;
    QAction* Menu_StayOnTop = nullptr;
    QAction* PM_GridVisible = nullptr;
    QAction* MI_RemoveDC = nullptr;
    QAction* Menu_Help = nullptr;
    QAction* MI_Colors[4] = {};

protected:
    void resizeEvent(class QResizeEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;
};

// The window of monitor 0 (input) or 1 (output) while it exists, else null.
TMonitorScope* MONSCOPEUI_Form(int index);
// Registers windows 11 and 12 and their snapshot sinks.
void MONSCOPEUI_Install(QWidget* mainWindow);
