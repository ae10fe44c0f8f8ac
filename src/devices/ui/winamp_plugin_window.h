// The Winamp plug-in window TWPH_GUI ("WA Plugins"): the input plug-ins the host found, one
// line each with its file name and the extensions it serves, checked when the user allows it.
// A check mark changes the plug-in's enabled flag and the allowed list, which reaches the
// settings file when the configuration is saved; plug-ins are loaded or unloaded at the next
// scan or open. Main thread.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

class TWPH_GUI : public QWidget {
public:
    explicit TWPH_GUI(QWidget* parent = nullptr);

    // Handlers, named as the window's events.
    void FormShow();
    void CLB_InputPluginsClick();
    void Btn_CloseClick();
    void Btn_HelpClick();

    QTabWidget* PageControl = nullptr;
    QListWidget* CLB_InputPlugins = nullptr;
    QListWidget* CLB_OutputPlugins = nullptr;
    QListWidget* CLB_DSP_Plugins = nullptr;
    QLabel* Lab_Error = nullptr;
    QPushButton* Btn_Close = nullptr;
    QPushButton* Btn_Configure = nullptr;
    QPushButton* Btn_Help = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_filling = false;
};

// The line of one plug-in: its file name (at most 40 characters, padded to 20, and a blank
// after a longer one) and the first of its extension lists.
QString WPH_PluginLine(const char* dllName, const char* extensions);

// Makes the window on first use (owned by the main window) and shows it.
void WPH_ShowPluginWindow();
TWPH_GUI* WPH_PluginWindow();
