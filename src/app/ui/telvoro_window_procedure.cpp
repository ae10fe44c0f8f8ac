// The main window's procedure in Qt: the application-wide key filter, minimising to the
// notification area, logind's sleep signal over D-Bus, and the info text in the menu bar's
// corner.
#include <QApplication>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include "app/hot_keys.h"
#include "app/ui/key_codes.h"
#include "app/ui/telvoro_form.h"
#include "app/window_procedure.h"
#include "util/ui/color_button.h"

// Connects Qt's event handling for the main window to the core's functions and back.
// InstallWindowProcedureHooks fills callbacks in core_.Hooks, and one of them,
// InstallWindowProcedure, makes the form a filter for the whole application. From then on a key
// press runs through eventFilter, WindowsKeyCode and HOTKEY_Code to OnApplicationKey. Sleep
// notices and minimising take their own short paths to the core.
int TTelvoro::WindowsKeyCode(int qtKey)
{
    return APPUI_VirtualKeyOfQtKey(qtKey);
}

void TTelvoro::InstallWindowProcedureHooks()
{
    // The callbacks capture this, so they may be called only while the form exists.
    T_MainWindowHooks& h = core_.Hooks;
    h.InstallWindowProcedure = [this] { InstallWindowProcedure(); };
    h.FocusMacroButton = [this](int button) {
        // The range test must stand before GetMacroButton, so that an index outside the buttons
        // never reaches it.
        if (Pnl_Controls->isVisible() && button >= 0 && button < APP_NUM_MACRO_BUTTONS) GetMacroButton(button)->setFocus();
    };
    captionInfo_ = new QLabel(menuBar());
    captionInfo_->setObjectName("CaptionInfoText");
    menuBar()->setCornerWidget(captionInfo_, Qt::TopRightCorner);
    h.ShowCaptionInfo = [this](const std::string& text) { captionInfo_->setText(QString::fromStdString(text)); };
    h.ShowTrayIcon = [this](bool show) {
        // The icon and its click handler are made once, at the first request to show it; a request
        // to hide it before that does nothing.
        if (show && trayIcon_ == nullptr) {
            trayIcon_ = new QSystemTrayIcon(windowIcon(), this);
            trayIcon_->setObjectName("TrayIcon");
            connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                // Other activation reasons, such as the context menu or a middle click, are
                // ignored.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    OnTrayIconClick(core_);
                }
            });
        }
        if (trayIcon_ != nullptr) trayIcon_->setVisible(show);
    };
    h.HideMainWindow = [this] { hide(); };
    h.RestoreMainWindow = [this] {
        showNormal();
        raise();
        activateWindow();
    };
}

void TTelvoro::InstallWindowProcedure()
{
    if (windowProcedureInstalled_) return;
    windowProcedureInstalled_ = true;
    qApp->installEventFilter(this);
    // SLOT looks the method up by name at run time: renaming PrepareForSleep or changing its
    // parameter still compiles, but the signal no longer arrives.
    QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                         SLOT(PrepareForSleep(bool)));
}

void TTelvoro::PrepareForSleep(bool beforeSleep)
{
    OnPowerBroadcast(beforeSleep ? 4 : 7);  // suspend, resume automatic
}

bool TTelvoro::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !core_.FormClosed) {
        const QKeyEvent* keyEvent = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = keyEvent->modifiers();
        // Held modifiers enter the code as the macro editor stores them.
        const int key = HOTKEY_Code(WindowsKeyCode(keyEvent->key()), (held & Qt::ShiftModifier) != 0,
                                    (held & Qt::ControlModifier) != 0, (held & Qt::AltModifier) != 0);
        // A key reaches the filter once per widget it passes: only its first receiver counts.
        if (key != 0 && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
            QApplication::focusWidget() == watched) {
            // Returning true ends the key's delivery, so the focused widget never sees it. Keys
            // typed in other top-level windows were excluded by the window() test.
            if (OnApplicationKey(core_, key)) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TTelvoro::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The same event also reports restoring and maximising, hence the second test.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) OnApplicationMinimize(core_);
}
