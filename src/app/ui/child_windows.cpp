// The child-window registry's forms as widgets.
#include "app/ui/child_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>

#include <array>

#include "app/frequency_fields.h"
#include "config/ui/config_dialog.h"
#include "engine/ui/filter_control_window.h"
#include "engine/ui/circuit_window.h"
#include "engine/ui/generator_window.h"
#include "instruments/ui/watch_window.h"
#include "media/server/ui/http_server_window.h"
#include "media/ui/play_list_window.h"
#include "media/ui/webstream_form.h"
#include "script/ui/command_form.h"
#include "script/ui/menu_def_form.h"
#include "script/ui/periodic_action_form.h"
#include "media/ui/stream_out_form.h"
#include "media/ui/stream_server_form.h"
#include "references/ui/gps_receiver_window.h"
#include "references/ui/time_signal_window.h"
#include "instruments/ui/tds_window.h"
#include "instruments/ui/monitor_scope_window.h"
#include "digimodes/ui/terminal_form.h"
#include "devices/ui/perseus_panel.h"
#include "references/ui/calibrator_window.h"
#include "devices/ui/audio_io_dll_window.h"
#include "devices/ui/sdr_iq_panel.h"
#include "media/server/ui/export_window.h"
#include "display/ui/spectrum_replay_window.h"
#include "display/ui/palette_editor_window.h"
#include "display/ui/second_spectrogram_window.h"
#include "dsp/ui/hum_filter_window.h"

namespace {

struct T_FormSlot {
    T_ChildFormFactory Factory;
    QPointer<QWidget> Widget;
};

std::array<T_FormSlot, CHILD_NUM_FORMS> g_slots;

QWidget* Current(T_ChildForm form)
{
    T_FormSlot& slot = g_slots[form];
    if (slot.Factory.Current) return slot.Factory.Current();
    return slot.Widget.data();
}

QTabWidget* TabsHolding(QWidget* form, const std::string& page)
{
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->objectName().toStdString() == page) return tabs;
        }
    }
    return nullptr;
}

void SelectTab(QWidget* form, const std::string& page)
{
    if (page.empty()) return;
    if (QTabWidget* tabs = TabsHolding(form, page)) {
        tabs->setCurrentWidget(tabs->findChild<QWidget*>(QString::fromStdString(page)));
    }
}

void SaveGeometry(QWidget* widget, T_WindowPosition* position)
{
    const QRect normal = widget->isMinimized() || widget->isMaximized() ? widget->normalGeometry() : widget->geometry();
    position->Left = normal.left();
    position->Top = normal.top();
    position->Width = normal.width();
    position->Height = normal.height();
}

void RestoreGeometry(QWidget* widget, const T_WindowPosition* position)
{
    // A coordinate below -19 is not set: the window keeps what it has.
    if (position->Left < -19 || position->Top < -19 || position->Width <= 0 || position->Height <= 0) return;
    widget->setGeometry(position->Left, position->Top, position->Width, position->Height);
}

T_ChildFormHooks HooksFor(T_ChildForm form)
{
    T_ChildFormHooks h;
    const auto with = [form](auto action) {
        return [form, action] {
            if (QWidget* w = Current(form)) action(w);
        };
    };
    if (g_slots[form].Factory.Make) {
        h.Create = [form] {
            T_FormSlot& slot = g_slots[form];
            if (Current(form) == nullptr) {
                QWidget* made = slot.Factory.Make();
                if (!slot.Factory.Current) slot.Widget = made;
            }
            return Current(form) != nullptr;
        };
    }
    h.Exists = [form] { return Current(form) != nullptr; };
    h.Visible = [form] {
        QWidget* w = Current(form);
        return w != nullptr && w->isVisible();
    };
    h.Active = [form] {
        QWidget* w = Current(form);
        return w != nullptr && w->isActiveWindow();
    };
    h.Minimized = [form] {
        QWidget* w = Current(form);
        return w != nullptr && w->isMinimized();
    };
    h.Show = with([](QWidget* w) { w->show(); });
    h.ShowNormal = with([](QWidget* w) { w->showNormal(); });
    h.Focus = with([](QWidget* w) {
        w->raise();
        w->activateWindow();
    });
    h.Close = with([](QWidget* w) { w->close(); });
    h.Destroy = [form] {
        T_FormSlot& slot = g_slots[form];
        if (slot.Factory.Destroy) {
            slot.Factory.Destroy();
        } else {
            delete slot.Widget.data();  // the QPointer is null afterwards
        }
    };
    if (g_slots[form].Factory.RunModal) {
        h.RunModal = [form] {
            QWidget* w = Current(form);
            return w != nullptr && g_slots[form].Factory.RunModal(w);
        };
    }
    h.ShowPage = [form](const std::string& page, const std::string& subPage) {
        QWidget* w = Current(form);
        if (w == nullptr) return;
        if (g_slots[form].Factory.ShowPage) {
            g_slots[form].Factory.ShowPage(w, page, subPage);
            return;
        }
        SelectTab(w, page);
        SelectTab(w, subPage);
    };
    h.CurrentPage = [form] {
        QWidget* w = Current(form);
        if (w == nullptr) return std::string();
        QTabWidget* tabs = w->findChild<QTabWidget*>();
        return tabs != nullptr && tabs->currentWidget() != nullptr ? tabs->currentWidget()->objectName().toStdString()
                                                                   : std::string();
    };
    h.FocusControl = [form](const std::string& name) {
        QWidget* w = Current(form);
        if (w == nullptr) return;
        if (QWidget* control = w->findChild<QWidget*>(QString::fromStdString(name))) control->setFocus();
    };
    h.DropDownControl = [form](const std::string& name) {
        QWidget* w = Current(form);
        if (w == nullptr) return;
        auto* box = w->findChild<QComboBox*>(QString::fromStdString(name));
        if (box == nullptr) return;
        // A page taller than the dialog scrolls: the list is to drop down from a box in sight.
        for (QWidget* p = box->parentWidget(); p != nullptr && p != w; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(box);
        }
        box->setFocus();
        box->showPopup();
    };
    h.SetEditedChannel = [form](int analyser, int channel) {
        QWidget* w = Current(form);
        if (w != nullptr && g_slots[form].Factory.SetEditedChannel) {
            g_slots[form].Factory.SetEditedChannel(w, analyser, channel);
        }
    };
    h.SavePosition = [form](T_WindowPosition* position) {
        QWidget* w = Current(form);
        if (w == nullptr) return;
        if (g_slots[form].Factory.SavePosition) {
            g_slots[form].Factory.SavePosition(w, position);
        } else {
            SaveGeometry(w, position);
        }
    };
    h.RestorePosition = [form](const T_WindowPosition* position) {
        QWidget* w = Current(form);
        if (w == nullptr) return;
        if (g_slots[form].Factory.RestorePosition) {
            g_slots[form].Factory.RestorePosition(w, position);
        } else {
            RestoreGeometry(w, position);
        }
    };
    return h;
}

}  // namespace

void APPUI_RegisterChildForm(T_ChildForm form, T_ChildFormFactory factory)
{
    if (form < 0 || form >= CHILD_NUM_FORMS) return;
    g_slots[form].Factory = std::move(factory);
    APP_SetChildFormHooks(form, HooksFor(form));
}

void APPUI_UnregisterChildForm(T_ChildForm form)
{
    if (form < 0 || form >= CHILD_NUM_FORMS) return;
    if (Current(form) != nullptr && !g_slots[form].Factory.Current) delete g_slots[form].Widget.data();
    g_slots[form] = T_FormSlot{};
    APP_SetChildFormHooks(form, T_ChildFormHooks{});
}

QWidget* APPUI_ChildForm(T_ChildForm form)
{
    return form >= 0 && form < CHILD_NUM_FORMS ? Current(form) : nullptr;
}

void APPUI_InstallChildForms(QWidget* mainWindow)
{
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory mainForm;
    mainForm.Current = [main] { return main.data(); };
    mainForm.Destroy = [] {};  // the main window is never destroyed by number
    APPUI_RegisterChildForm(CHILD_MAIN_WINDOW, mainForm);

    T_ChildFormFactory playList;
    playList.Make = [] {
        PLAYLIST_ShowForm();
        return static_cast<QWidget*>(PLAYLIST_Form());
    };
    playList.Current = [] { return static_cast<QWidget*>(PLAYLIST_Form()); };
    playList.Destroy = [] { PLAYLIST_CloseForm(); };
    playList.SavePosition = [](QWidget* w, T_WindowPosition*) { PLAYLIST_SaveWindowSettings(w); };
    playList.RestorePosition = [](QWidget* w, const T_WindowPosition*) { PLAYLIST_ApplyWindowSettings(w); };
    APPUI_RegisterChildForm(CHILD_PLAYLIST, playList);

    T_ChildFormFactory watch;
    watch.Make = [] {
        WATCH_ShowForm();
        return static_cast<QWidget*>(WATCH_Form());
    };
    watch.Current = [] { return static_cast<QWidget*>(WATCH_Form()); };
    watch.Destroy = [] { WATCH_CloseForm(); };
    APPUI_RegisterChildForm(CHILD_WATCH, watch);

    T_ChildFormFactory httpServer;
    httpServer.Make = [] { return static_cast<QWidget*>(HTTPSRVUI_ShowForm()); };
    httpServer.Current = [] { return static_cast<QWidget*>(HTTPSRVUI_Form()); };
    httpServer.Destroy = [] { HTTPSRVUI_CloseForm(); };
    httpServer.SavePosition = [](QWidget* w, T_WindowPosition*) {
        HTTPSRVUI_SaveWindowSettings(static_cast<THttpSrvForm*>(w));
    };
    httpServer.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
        HTTPSRVUI_ApplyWindowSettings(static_cast<THttpSrvForm*>(w));
    };
    APPUI_RegisterChildForm(CHILD_HTTP_SERVER, httpServer);

    // The web stream window has no window number; the module shows it through its hooks.
    WEBSTREAMUI_Install();
    // The command window lives as long as the main window: made now, hidden.
    T_ChildFormFactory command;
    command.Make = [main] { return static_cast<QWidget*>(CMDWIN_CreateForm(main.data())); };
    command.Current = [] { return static_cast<QWidget*>(CMDWIN_Form()); };
    command.Destroy = [] { delete CMDWIN_Form(); };
    command.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TCommandForm*>(w)->SaveWindowPosition(); };
    command.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
        static_cast<TCommandForm*>(w)->RestoreWindowPosition();
    };
    APPUI_RegisterChildForm(CHILD_COMMAND, command);
    CMDWIN_CreateForm(mainWindow);

    USERMENU_SetDialog([main](T_MainWindow& form) { MENUDEF_ShowModal(form, main.data()); });

    // Made the first time it is shown, kept until the program ends.
    T_ChildFormFactory periodic;
    periodic.Make = [main] { return static_cast<QWidget*>(PERIFORM_CreateForm(main.data())); };
    periodic.Current = [] { return static_cast<QWidget*>(PERIFORM_Form()); };
    periodic.Destroy = [] { delete PERIFORM_Form(); };
    periodic.SavePosition = [](QWidget* w, T_WindowPosition*) {
        static_cast<TPeriodicActionForm*>(w)->SaveWindowPosition();
    };
    periodic.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
        static_cast<TPeriodicActionForm*>(w)->RestoreWindowPosition();
    };
    APPUI_RegisterChildForm(CHILD_PERIODIC_ACTIONS, periodic);

    T_ChildFormFactory streamOutput;
    streamOutput.Make = [] { return static_cast<QWidget*>(STREAMOUT_ShowForm()); };
    streamOutput.Current = [] { return static_cast<QWidget*>(STREAMOUT_Form()); };
    streamOutput.Destroy = [] { STREAMOUT_CloseForm(); };
    APPUI_RegisterChildForm(CHILD_STREAM_OUTPUT, streamOutput);

    T_ChildFormFactory streamServer;
    streamServer.Make = [] { return static_cast<QWidget*>(STREAMSRV_ShowForm()); };
    streamServer.Current = [] { return static_cast<QWidget*>(STREAMSRV_Form()); };
    streamServer.Destroy = [] { STREAMSRV_CloseForm(); };
    APPUI_RegisterChildForm(CHILD_STREAM_SERVER, streamServer);

    // The configuration dialog: made once, kept until the end; closing only hides it.
    T_ChildFormFactory config;
    config.Make = [main] { return static_cast<QWidget*>(CFGDLG_Create(main.data())); };
    config.Current = [] { return static_cast<QWidget*>(CFGDLG_Form()); };
    config.Destroy = [] { CFGDLG_Destroy(); };
    config.ShowPage = [](QWidget* w, const std::string& page, const std::string& subPage) {
        static_cast<TConfigDlg*>(w)->SelectPage(QString::fromStdString(page), QString::fromStdString(subPage));
    };
    config.SetEditedChannel = [](QWidget* w, int analyser, int channel) {
        auto* dialog = static_cast<TConfigDlg*>(w);
        const bool changed = analyser != dialog->EditedAnalyser() || channel != dialog->EditedChannel();
        dialog->SetEditedAnalyser(analyser);
        dialog->SetEditedChannel(channel);
        // A dialog already on the screen shows the analyser and channel it now edits.
        if (changed && dialog->isVisible()) dialog->UpdateControls(dialog->EditedAnalyser(), dialog->EditedChannel());
    };
    APPUI_RegisterChildForm(CHILD_CONFIG_DIALOG, config);
    CFGDLG_InstallStationListPicker(main.data());

    FILTCTRL_Install(mainWindow);
    GENERATORUI_Install(mainWindow);
    CIRCUITUI_Install(mainWindow);
    GPSUI_Install(mainWindow);
    DCF77UI_Install(mainWindow);
    TDSUI_Install(mainWindow);
    MONSCOPEUI_Install(mainWindow);
    TERMINALUI_Install(mainWindow);
    PERSEUSUI_Install(mainWindow);
    SRCALUI_Install(mainWindow);
    HUMCTRLUI_Install(mainWindow);
    AIODLLUI_Install(mainWindow);
    SDRIQUI_Install(mainWindow);
    // A changed VFO field retunes the receivers through their panels.
    APP_SetReceiverPanelVfo({SdrIqPanel_OnVFOChanged, PerseusPanel_OnVFOChanged});
    EXPORTUI_Install(mainWindow);
    SPECREPLAYUI_Install(mainWindow);
    PALEDITUI_Install(mainWindow);
    SCNDGRAMUI_Install(mainWindow);
}

void APPUI_RemoveChildForms()
{
    APP_SetReceiverPanelVfo({});
    APPUI_UnregisterChildForm(CHILD_MAIN_WINDOW);
    delete CMDWIN_Form();
    delete PERIFORM_Form();
    g_slots[CHILD_PERIODIC_ACTIONS] = T_FormSlot{};
    APP_SetChildFormHooks(CHILD_PERIODIC_ACTIONS, T_ChildFormHooks{});
    USERMENU_SetDialog(nullptr);
    g_slots[CHILD_COMMAND] = T_FormSlot{};
    APP_SetChildFormHooks(CHILD_COMMAND, T_ChildFormHooks{});
    // These windows are their own units'; they stay as those units keep them.
    for (T_ChildForm form : {CHILD_PLAYLIST, CHILD_WATCH, CHILD_HTTP_SERVER, CHILD_STREAM_OUTPUT, CHILD_STREAM_SERVER,
                             CHILD_CONFIG_DIALOG}) {
        g_slots[form] = T_FormSlot{};
        APP_SetChildFormHooks(form, T_ChildFormHooks{});
    }
    CFGDLG_RemoveStationListPicker();
    FILTCTRL_Remove();
    delete GeneratorForm;
    APPUI_UnregisterChildForm(CHILD_GENERATOR);
    delete CircuitForm;
    APPUI_UnregisterChildForm(CHILD_CIRCUIT);
    GPSUI_Remove();
    DCF77UI_Remove();
    PERSEUSUI_Remove();
    SRCALUI_Remove();
    HUMCTRLUI_Remove();
    AIODLLUI_Remove();
    SDRIQUI_Remove();
    EXPORTUI_Remove();
    SCNDGRAMUI_Remove();
}
