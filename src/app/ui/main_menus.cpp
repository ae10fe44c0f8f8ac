// The main window's menu bar: File, Start/Stop, Options, Quick Settings, Components, View, Help
// and the recorder's icon. Each menu refreshes its captions, check marks and enabled states from
// the core when it opens; the handlers are the core's. Items whose window this version does not
// have are disabled with a status tip saying so.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileDialog>
#include <QMenuBar>

#include <cstdio>
#include <cstring>

#include "app/colour_controls.h"
#include "app/file_analysis_commands.h"
#include "app/file_menu.h"
#include "app/help_menu.h"
#include "app/information_commands.h"
#include "app/macro_buttons.h"
#include "app/options_menu.h"
#include "app/popup_menus.h"
#include "app/quick_settings_menu.h"
#include "app/main_window_services.h"
#include "app/recorder_menu.h"
#include "app/sound_thread_start.h"
#include "app/start_stop_menu.h"
#include "app/ui/child_windows.h"
#include "app/ui/file_dialog.h"
#include "app/ui/main_menu_style.h"
#include "app/ui/telvoro_form.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "devices/ui/winamp_plugin_window.h"
#include "util/ui/desktop_state.h"

namespace {

// Builds the main window's menu bar and its two context menus and ties their items to the core's
// handlers. CreateMenus makes the top-level menus first, because the methods it then calls fill
// them through the MI_ members. AddItem gives an action its object name, and Item finds it again
// by that name when a menu is about to show and takes its state from the core. An item that needs
// a child form carries the form's number in a property, from which RefreshAvailability enables or
// disables it. The context menus get their remaining state by name through ApplyPopupState.
constexpr const char* kNeedsProperty = "telvoroNeeds";

// A menu that pops up at the mouse: nothing when the position cannot be read (the screen is
// locked).
void PopUpAtPointer(QMenu* menu)
{
    int x = 0;
    int y = 0;
    if (WIN_GetCursorPosIfDesktopActive(&x, &y) != 0) menu->popup(QPoint(x, y));
}

}  // namespace

// Adds an action at the end of the menu and returns it, so that the caller can make it checkable.
// An empty handler gives an item that does nothing when chosen, as the recorder's status line
// does. A negative `needs` means that the item depends on no child form. Whether a needed form is
// available is not looked up here but when the menu opens.
QAction* TTelvoro::AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler, int needs)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (needs >= 0) action->setProperty(kNeedsProperty, needs);
    if (handler) connect(action, &QAction::triggered, this, handler);
    return action;
}

// Searches all descendants of the window, so items in submenus and context menus are found as
// well. Names must therefore be unique across all menus. An unknown name gives null, and the
// refresh handlers use the result directly: when an item is renamed, the places that look it up
// must be changed with it.
QAction* TTelvoro::Item(const char* name) const
{
    return findChild<QAction*>(name);
}

// Goes through the menu's own actions only, not those of its submenus. A submenu with items that
// need a form has to connect its own aboutToShow to this method.
void TTelvoro::RefreshAvailability(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const QVariant needs = action->property(kNeedsProperty);
        // Without the property the item keeps the enabled state it was given elsewhere, for
        // example by the File menu's refresh.
        if (!needs.isValid()) continue;
        const bool available = APP_ChildFormAvailable(static_cast<T_ChildForm>(needs.toInt()));
        action->setEnabled(available);
        // The tip is cleared again once the form is available. An item with this property can't
        // keep a status tip of its own, as it is overwritten at each opening.
        action->setStatusTip(available ? QString() : QString(APPUI_NOT_AVAILABLE_TIP));
    }
}

void TTelvoro::InstallDialogHooks()
{
    // Both hooks run the same dialog function with this window as parent; the last argument tells
    // saving (true) from opening (false). They hold `this`, so the core must not call them after
    // the window is gone.
    core_.Hooks.OpenDialog = [this](T_FileDialogRequest& request) { return APPUI_RunFileDialog(this, request, false); };
    core_.Hooks.SaveDialog = [this](T_FileDialogRequest& request) { return APPUI_RunFileDialog(this, request, true); };
}

void TTelvoro::CreateMenus()
{
    QMenuBar* bar = menuBar();
    auto* style = new TMainMenuStyle();
    // QWidget::setStyle does not take ownership, so the bar is made the style's parent and deletes
    // it.
    style->setParent(bar);
    bar->setStyle(style);
    // The rows hold the addresses of the menu members, so one loop can create, store and name the
    // menus. The row order is the order on the bar from left to right.
    const struct {
        QMenu** menu;
        const char* name;
        const char* caption;
    } menus[] = {
        {&MI_File, "MI_File", "&File"},
        {&MI_StartStop, "MI_StartStop", "&Start/Stop"},
        {&MI_Options, "MI_Options", "&Options"},
        {&MI_QSet, "MI_QSet", "Quick Settings"},
        {&MI_Components, "MI_Components", "&Components"},
        {&MI_View, "MI_View", "&View/Windows"},
        {&MI_Help, "MI_Help", "&Help"},
        {&MI_TrigAudioRec, "MI_TrigAudioRec", ""},
    };
    for (const auto& m : menus) {
        *m.menu = bar->addMenu(m.caption);
        (*m.menu)->setObjectName(m.name);
        // The lambda below needs its own copy of the pointer: the table `m` refers to is local and
        // gone by the time a menu opens.
        QMenu* menu = *m.menu;
        // Connected before the Create methods connect their own handlers. Qt calls slots in the
        // order of connection, so the state read from the core is applied after the availability
        // and has the last word.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { RefreshAvailability(menu); });
    }
    CreateFileMenu();
    CreateStartStopMenu();
    CreateOptionsMenu();
    CreateQuickSettingsMenu();
    CreateHelpMenu();
    CreateRecorderMenu();
    CreateOptionsDeviceItems();
    CreateComponentsAndViewMenus();
    CreateUpdateCheckItem();
}

void TTelvoro::CreateFileMenu()
{
    QMenu* m = MI_File;
    AddItem(m, "Menu_Directories", "Directories...",
            [this] { ShowConfigDialogPage(0, core_.SelectedDisplaySection, "TS_Directories"); }, CHILD_CONFIG_DIALOG);
    AddItem(m, "Menu_LoadSettings", "Load Settings From ..", [this] { Menu_LoadSettingsClick(core_); });
    AddItem(m, "Menu_SaveSettings", "Save Settings &As ..", [this] { Menu_SaveSettingsClick(core_); });
    for (int i = 0; i < 4; ++i) {
        // The byte array must stay alive while AddItem uses its characters, hence the named
        // variable. The captions stay empty until the File menu is opened, when the names
        // MI_RecentFile0 to MI_RecentFile3 are looked up again.
        const QByteArray name = QString("MI_RecentFile%1").arg(i).toLatin1();
        AddItem(m, name.constData(), "", [this, i] { MI_RecentFileClick(core_, i); });
    }
    AddItem(m, "MI_RecentFile_DeleteHistory", "Delete 'recent file' history", [] { MI_RecentFile_DeleteHistoryClick(); });
    m->addSeparator();
    // Choosing a checkable item makes Qt flip its mark, whatever the handler did. The mark is set
    // from the core's state again when the menu next opens.
    AddItem(m, "AnalyseInputFile", "Analyse audio file[s] (without DSP and playback)", [] { AnalyseInputFiles(1); })
        ->setCheckable(true);
    AddItem(m, "AnalyseWaveWithDSP_NoPlayback", "Analyse audio file[s] (with DSP, no playback)",
            [] { AnalyseInputFiles(2); })
        ->setCheckable(true);
    AddItem(m, "AnalyseAndPlayWAV", "Analyse and play file[s] (with DSP and playback)", [] { AnalyseAndPlayWAV(); })
        ->setCheckable(true);
    AddItem(m, "AnalyseAndPlayURL", "Analyse and play stream / URL", [] { AnalyseAndPlayURL(); })->setCheckable(true);
    AddItem(m, "ShowInputStreamPanel", "Show webstream control panel", [] { ShowInputStreamPanel(); });
    AddItem(m, "MI_StopFileAnalysis", "Stop file analysis", [] { StopFileAnalysis(); });
    AddItem(m, "MI_ShowAudioPlaylist", "Audio File Playlist", [] { ShowWindowByNumber(10, APP_SHOW_FOCUS); },
            CHILD_PLAYLIST);
    AddItem(m, "MI_AudioStreamOutClient", "Audio Stream Output (client) ...", [] { ShowStreamOutputForm(); },
            CHILD_STREAM_OUTPUT)
        ->setCheckable(true);
    AddItem(m, "MI_AudioStreamServer", "Audio Stream Server             ...", [] { ShowStreamServerForm(); },
            CHILD_STREAM_SERVER);
    // Calls the same handler as MI_TAR_StartStop in the recorder's menu, so it both starts and
    // stops; its caption is set anew when the menu opens.
    AddItem(m, "MI_File_StartRecording", "Start recording", [this] { MI_TAR_StartStopClick(APP_NowUtc(core_)); });
    m->addSeparator();
    AddItem(m, "Menu_ScreenCaptureOptions", "Screen Capture  options ..",
            [] { ShowPeriodicActionPage("TS_ScreenCapture"); }, CHILD_PERIODIC_ACTIONS);
    AddItem(m, "Menu_CaptureScreenNow", "Capture screen NOW", [] { Menu_CaptureScreenNowClick(); });
    AddItem(m, "Menu_CaptureScreenAs", "Capture  screen as .. (with fileselector)",
            [this] { Menu_CaptureScreenAsClick(core_); });
    AddItem(m, "Menu_PeriodicActions", "Periodic Actions...", [] { ShowPeriodicActionPage("TS_Periodic"); },
            CHILD_PERIODIC_ACTIONS)
        ->setCheckable(true);
    AddItem(m, "Menu_ScheduledActions", "Scheduled Actions...", [] { ShowPeriodicActionPage("TS_Schedule"); },
            CHILD_PERIODIC_ACTIONS)
        ->setCheckable(true);
    AddItem(m, "Menu_CondActions", "Conditional Actions...", [] { ShowPeriodicActionPage("TS_CondActions"); },
            CHILD_PERIODIC_ACTIONS)
        ->setCheckable(true);
    AddItem(m, "MI_FftExpt", "Export FFT (spectrum) as text file", [] { ShowExportForm(1); }, CHILD_EXPORT)
        ->setCheckable(true);
    AddItem(m, "MI_CalcExpt", "Export calculated data (continuously)", [] { ShowExportForm(0); }, CHILD_EXPORT)
        ->setCheckable(true);
    QMenu* reference = m->addMenu("Spectrum reference");
    reference->setObjectName("Menu_SpectrumReference");
    AddItem(reference, "Menu_LoadReference", "Load from file", [this] { Menu_LoadReferenceClick(core_); });
    AddItem(reference, "Menu_SaveReference", "Save as file", [this] { Menu_SaveReferenceClick(core_); });
    AddItem(reference, "Menu_SpectrumRefSettings", "Settings ...",
            [this] { ShowConfigDialogPage(0, core_.SelectedDisplaySection, "TS_FreqResp"); }, CHILD_CONFIG_DIALOG);
    // The File menu's own refresh does not reach into this submenu, and Menu_SpectrumRefSettings
    // depends on a form.
    connect(reference, &QMenu::aboutToShow, this, [this, reference] { RefreshAvailability(reference); });
    QMenu* palette = m->addMenu("Color Palette");
    palette->setObjectName("Menu_ColorPalette");
    AddItem(palette, "LoadColorPalette1", "Load from file", [this] { LoadColorPalette1Click(core_); });
    AddItem(palette, "SaveColorPalette1", "Save as file", [this] { SaveColorPalette1Click(core_); });
    AddItem(palette, "EditColorPalette1", "Edit", [this] { EditColorPalette1Click(core_); });
    AddItem(palette, "MI_SelectPalette", "Select from list ...", [this] { MI_SelectPaletteClick(); });

    // The core is asked once per opening and returns the state as one structure, which is then
    // copied to the items. A new item whose caption or mark can change needs a line here.
    connect(m, &QMenu::aboutToShow, this, [this] {
        const T_FileMenuState s = MI_FileClick(core_);
        Item("Menu_CaptureScreenNow")->setText(QString::fromStdString(s.CaptureNowCaption));
        Item("MI_File_StartRecording")->setText(QString::fromStdString(s.StartRecordingCaption));
        Item("MI_StopFileAnalysis")->setText(QString::fromStdString(s.StopFileAnalysisCaption));
        Item("MI_StopFileAnalysis")->setEnabled(s.StopFileAnalysisEnabled);
        Item("AnalyseInputFile")->setChecked(s.AnalyseInputFileChecked);
        Item("AnalyseWaveWithDSP_NoPlayback")->setChecked(s.AnalyseWaveWithDSPChecked);
        Item("AnalyseAndPlayWAV")->setChecked(s.AnalyseAndPlayWAVChecked);
        Item("AnalyseAndPlayURL")->setChecked(s.AnalyseAndPlayURLChecked);
        Item("MI_AudioStreamOutClient")->setChecked(s.AudioStreamOutClientChecked);
        Item("Menu_PeriodicActions")->setChecked(s.PeriodicActionsChecked);
        Item("Menu_ScheduledActions")->setChecked(s.ScheduledActionsChecked);
        Item("Menu_CondActions")->setChecked(s.CondActionsChecked);
        Item("MI_FftExpt")->setChecked(s.FftExptChecked);
        Item("MI_CalcExpt")->setChecked(s.CalcExptChecked);
        // This item sits in the Spectrum reference submenu. It can be set from here because the
        // File menu opens before its submenu, and because it carries no form number the submenu's
        // own refresh leaves it alone.
        Item("Menu_SaveReference")->setEnabled(s.SaveReferenceEnabled);
        for (int i = 0; i < 4; ++i) {
            QAction* recent = Item(QString("MI_RecentFile%1").arg(i).toLatin1().constData());
            recent->setText(QString::fromStdString(s.Recent[i]));
            // An unused history slot is hidden, as it would otherwise show as a blank line.
            recent->setVisible(!s.Recent[i].empty());
        }
    });
}

void TTelvoro::CreateStartStopMenu()
{
    QMenu* m = MI_StartStop;
    AddItem(m, "Menu_StartSoundThd", "Start Sound Thread", [this] { Menu_StartSoundThdClick(core_); })
        ->setCheckable(true);
    AddItem(m, "Stop1", "Stop Sound Thread", [] { Stop1Click(); });
    AddItem(m, "MI_StartWithArbitraryTimestamp", "Start with arbitrary timestamp",
            [this] { MI_StartWithArbitraryTimestampClick(core_); });
    m->addSeparator();
    AddItem(m, "Menu_MainSpectrumActive", "Spectrum Analyser  #1", [this] { Menu_MainSpectrumActiveClick(core_); })
        ->setCheckable(true);
    AddItem(m, "Menu_RightSpectrumActive", "Spectrum Analyser  #2", [] { Menu_RightSpectrumActiveClick(); })
        ->setCheckable(true);
    m->addSeparator();
    AddItem(m, "Menu_AudioInputActive", "Audio Input..", [] { Menu_AudioInputActiveClick(); })->setCheckable(true);
    AddItem(m, "Menu_AudioOutputActive", "Audio Output..", [] { Menu_AudioOutputActiveClick(); })->setCheckable(true);
    // The input and output items and the first analyser also get their captions from the core, so
    // the texts given above show only until the first opening.
    connect(m, &QMenu::aboutToShow, this, [this] {
        const T_StartStopMenuState s = MI_StartStopClick();
        Item("Menu_StartSoundThd")->setChecked(s.SoundThreadChecked);
        Item("Menu_AudioInputActive")->setText(QString::fromStdString(s.InputCaption));
        Item("Menu_AudioInputActive")->setChecked(s.InputChecked);
        Item("Menu_AudioOutputActive")->setText(QString::fromStdString(s.OutputCaption));
        Item("Menu_AudioOutputActive")->setChecked(s.OutputChecked);
        Item("Menu_MainSpectrumActive")->setText(QString::fromStdString(s.MainSpectrumCaption));
        Item("Menu_MainSpectrumActive")->setChecked(s.MainSpectrumChecked);
        Item("Menu_RightSpectrumActive")->setChecked(s.RightSpectrumChecked);
        // Set after the mark and independently of it: this is the one item of the menu whose
        // enabled state comes from the core.
        Item("Menu_RightSpectrumActive")->setEnabled(s.RightSpectrumEnabled);
    });
}

void TTelvoro::CreateOptionsMenu()
{
    QMenu* m = MI_Options;
    // Created when the first system page turns up in the table, so the submenu takes that page's
    // place in the menu. Later system pages join it wherever they stand in the table.
    QMenu* system = nullptr;
    for (const T_OptionsPageItem& item : kOptionsPageItems) {
        if (std::strcmp(item.Name, "Menu_PopSpectrumRef") == 0) continue;  // the spectrum popup's
        const bool systemPage = std::strcmp(item.Page, "TS_System") == 0 || std::strcmp(item.Page, "TS_Memory") == 0;
        if (systemPage && system == nullptr) {
            system = m->addMenu("S&ystem settings");
            system->setObjectName("MI_SystemSettings");
            connect(system, &QMenu::aboutToShow, this, [this, system] { RefreshAvailability(system); });
        }
        // The handler keeps this pointer, not a copy of the text, so the names in the table must
        // last as long as the menu.
        const char* name = item.Name;
        AddItem(systemPage ? system : m, name, item.Caption, [this, name] { APP_OpenOptionsPage(core_, name); },
                CHILD_CONFIG_DIALOG);
    }
    // The allowed list changes with the window's check marks: saved at exit.
    AddItem(m, "MI_WA_Plugins", "Winamp plugins ...", [] {
        WPH_ShowPluginWindow();
        MConfigModified = 1;
    });
    AddItem(m, "MI_Options_AudioServer", "Configure audio stream server ...", [] { ShowStreamServerForm(); },
            CHILD_STREAM_SERVER);
    m->addSeparator();
    AddItem(m, "Menu_ScrenCaptureOptions2", "Screen Capture  options ..",
            [] { ShowPeriodicActionPage("TS_ScreenCapture"); }, CHILD_PERIODIC_ACTIONS);
    QMenu* customize = m->addMenu("Customize menus");
    customize->setObjectName("MI_CustomizeMenus");
    // The handlers refer to the table's own entries, which therefore have to outlive the menu. The
    // captions are read from there at the moment an item is chosen.
    for (const T_PopupUserItemEditor& editor : kPopupUserItemEditors) {
        AddItem(customize, editor.Name, editor.MenuCaption,
                [this, &editor] { EditPopupUserItem(core_, editor.EditorCaption, editor.Index); });
    }
}

void TTelvoro::CreateQuickSettingsMenu()
{
    QMenu* m = MI_QSet;
    // The menu that the next entry goes into: the main one, or the submenu opened last. Submenus
    // are added to the main menu in either case, so the table can describe one level and no deeper
    // nesting.
    QMenu* target = m;
    QMenu* reassigned = nullptr;
    // The name of an entry steers the loop: an empty one adds a separator, one starting with '>'
    // opens a submenu, and "<" returns to the main menu. Any other name is an item, run by that
    // name through APP_RunQuickSettingsItem.
    for (int i = 0; i < kQuickSettingsMenuSize; ++i) {
        const T_QuickSettingsMenuItem& item = kQuickSettingsMenu[i];
        const std::string name = item.Name;
        if (name.empty()) {
            target->addSeparator();
        } else if (name[0] == '>') {
            target = m->addMenu(item.Caption);
            // The marker is cut off, so ">ReassignedSpectrograms1" gives the object name
            // "ReassignedSpectrograms1".
            target->setObjectName(QString::fromStdString(name.substr(1)));
            if (name == ">ReassignedSpectrograms1") reassigned = target;
        } else if (name == "<") {
            target = m;
        } else {
            QAction* action = AddItem(target, item.Name, item.Caption,
                                      [this, name] { APP_RunQuickSettingsItem(core_, name); });
            // Decided once, while the menu is built. These items carry no form number, so
            // RefreshAvailability does not change them later.
            if (!APP_QuickSettingsItemAvailable(name)) {
                action->setEnabled(false);
                action->setStatusTip(APPUI_NOT_AVAILABLE_TIP);
            }
            // True for numbered entries such as "QSMenu_User3"; "QSMenu_UserDefined" starts with
            // the same letters and has to be excluded by name.
            const bool userEntry = name.rfind("QSMenu_User", 0) == 0 && name != "QSMenu_UserDefined";
            // `target` is never null, so the comparison stays false until the reassigned submenu
            // exists, and it is true only while that submenu is being filled.
            if (userEntry || reassigned == target) action->setCheckable(true);
        }
    }
    connect(m, &QMenu::aboutToShow, this, [this] {
        T_UserQuickSettingsItem items[10];
        MI_QSetClick(items);
        for (int i = 0; i < 10; ++i) {
            // The array counts from 0 and the names from 1: items[0] belongs to QSMenu_User1 and
            // items[9] to QSMenu_User10. The table must contain all ten names, as each of them is
            // looked up here.
            QAction* action = Item(QString("QSMenu_User%1").arg(i + 1).toLatin1().constData());
            action->setText(QString::fromStdString(items[i].Caption));
            action->setStatusTip(QString::fromStdString(items[i].Hint));
            action->setToolTip(QString::fromStdString(items[i].Hint));
            action->setEnabled(items[i].Enabled);
            action->setChecked(items[i].Checked);
        }
    });
    if (reassigned != nullptr) {
        connect(reassigned, &QMenu::aboutToShow, this, [this] {
            // The result is an index into `names`, whose order must match it: 1 marks
            // MI_QS_OnlyFreqReassigned and clears the other two. A value outside 0..2 leaves all
            // three unmarked.
            const int checked = ReassignedSpectrograms1Click();
            const char* names[3] = {"MI_QS_UseReassignedSpectrogram", "MI_QS_OnlyFreqReassigned",
                                    "MI_QS_UseClassicSpectrogram"};
            for (int i = 0; i < 3; ++i) Item(names[i])->setChecked(i == checked);
        });
    }
}

void TTelvoro::CreateHelpMenu()
{
    QMenu* m = MI_Help;
    for (const T_HelpTopicItem& topic : kHelpTopicItems) {
        // The handler runs long after the loop, so it takes the number by value instead of
        // referring to the loop's entry.
        const int context = topic.Context;
        AddItem(m, topic.Name, topic.Caption, [context] { APP_ShowHelpTopic(context); });
    }
    m->addSeparator();
    AddItem(m, "MultiToneGenerator1", "Test Signal &Generator", [] { MultiToneGenerator1Click(); }, CHILD_GENERATOR);
    AddItem(m, "MI_ASysInfo", "Audio Device Info", [this] { MI_ASysInfoClick(core_); });
    AddItem(m, "MI_LastBrowserCmd", "Show last browser command", [this] { MI_LastBrowserCmdClick(core_); });
    AddItem(m, "About1", "About", [this] { About1Click(core_); });
}

void TTelvoro::CreateRecorderMenu()
{
    QMenu* m = MI_TrigAudioRec;
    // Shown until the core reports a state through the hook below.
    m->menuAction()->setIcon(APPUI_RecorderIcon(0));
    core_.Hooks.ShowRecorderIcon = [this](int image, const char* hint) {
        // A negative image number changes the hint alone and keeps the present icon. The hint is
        // read as UTF-8 and serves as both tool tip and status tip.
        if (image >= 0) MI_TrigAudioRec->menuAction()->setIcon(APPUI_RecorderIcon(image));
        MI_TrigAudioRec->menuAction()->setToolTip(QString::fromUtf8(hint));
        MI_TrigAudioRec->menuAction()->setStatusTip(QString::fromUtf8(hint));
    };
    // No handler: the line only displays the recorder's state, which is filled in when the menu
    // opens.
    AddItem(m, "MI_TAR_Status", "status", nullptr);
    AddItem(m, "MI_TAR_StartStop", "Start / Stop recorder (manually)",
            [this] { MI_TAR_StartStopClick(APP_NowUtc(core_)); });
    AddItem(m, "MI_TAR_CurrFilename", "Current file:",
            [this] {
                // The control is on the directories page, so it gets the focus only if the dialog
                // reports with a nonzero result that the page was shown.
                if (ShowConfigDialogPage(0, core_.SelectedDisplaySection, "TS_Directories") != 0) {
                    APP_ChildFormHooks(CHILD_CONFIG_DIALOG).FocusControl("Ed_FnRecordedAudio");
                }
            });
    AddItem(m, "MI_ConfigureTAR", "Configure / control triggered audio recorder",
            [this] { ShowConfigDialogPage(0, core_.SelectedDisplaySection, "TS_WaveFile"); }, CHILD_CONFIG_DIALOG);
    connect(m, &QMenu::aboutToShow, this, [this] {
        const T_RecorderMenuState s = MI_TrigAudioRecClick(APP_NowUtc(core_));
        Item("MI_TAR_Status")->setText(QString::fromStdString(s.StatusCaption));
        Item("MI_TAR_Status")->setEnabled(s.StatusEnabled);
        Item("MI_TAR_StartStop")->setText(QString::fromStdString(s.StartStopCaption));
        Item("MI_TAR_CurrFilename")->setText(QString::fromStdString(s.CurrentFileCaption));
    });
}

// Applies what the core reports for a context menu. The search takes in submenus, so the amplitude
// bar's items are covered by the same call. Each of the four maps is consulted separately, and a
// name absent from a map leaves that property as it was: a state that names only a caption changes
// neither mark, visibility nor enabled state.
void TTelvoro::ApplyPopupState(QMenu* menu, const T_PopupState& state)
{
    for (QAction* action : menu->findChildren<QAction*>()) {
        const std::string name = action->objectName().toStdString();
        if (const auto c = state.Captions.find(name); c != state.Captions.end()) {
            action->setText(QString::fromStdString(c->second));
        }
        if (const auto c = state.Checked.find(name); c != state.Checked.end()) action->setChecked(c->second);
        if (const auto v = state.Visible.find(name); v != state.Visible.end()) action->setVisible(v->second);
        if (const auto e = state.Enabled.find(name); e != state.Enabled.end()) action->setEnabled(e->second);
    }
}

void TTelvoro::CreatePopupMenus()
{
    // Adds the listed items, with an empty name standing for a separator. Each item starts out
    // checkable and unmarked; those that must not carry a mark are switched back by name further
    // down. It passes no form number to AddItem, so that is set afterwards as well.
    const auto addItems = [this](QMenu* menu, std::initializer_list<std::pair<const char*, const char*>> items) {
        for (const auto& [name, caption] : items) {
            if (name[0] == '\0') {
                menu->addSeparator();
                continue;
            }
            // The handler needs its own copy of the name, which it hands to APP_RunPopupItem when
            // the item is chosen.
            const std::string item = name;
            QAction* action = AddItem(menu, name, caption, [this, item] { APP_RunPopupItem(core_, item); });
            action->setCheckable(true);
            action->setChecked(false);
        }
    };
    QMenu* spectrum = new QMenu(this);
    spectrum->setObjectName("PopupSpectrum");
    addItems(spectrum, {{"MI_Spc_SetCrs1", "Set crs1"},
                        {"MI_Spc_SetCrs2", "Set crs2"},
                        {"", ""},
                        {"Menu_SpecAmplitudeScale", "Amplitude Grid"},
                        {"Menu_SpecFrequencyScale", "Frequency Grid"},
                        {"Menu_SpecRotated", "Rotated by 90 degrees"},
                        {"", ""},
                        {"Menu_SpecPlotConfig", "Display settings ..."},
                        {"Menu_DisplayColors", "Display colours and fonts ..."},
                        {"SG_Menu_FFTsettings", "FFT settings ..."},
                        {"Menu_PopSpectrumRef", "Spectrum reference ..."},
                        {"", ""},
                        {"MI_LTA_Clear", "&Clear"},
                        {"MI_LTA_AGC", "AGC"},
                        {"", ""},
                        {"MI_SPC_User1", ""},
                        {"MI_SPC_User2", ""},
                        {"Menu_SpecHelp", "Help"}});
    // The readout cursor's own menu, at the pointer.
    AddItem(spectrum, "SGMenu_ReadoutCrs", "Readout cursor options ...", [this] { PopUpAtPointer(PopupCursor); });
    QAction* copy = AddItem(spectrum, "MI_Spc_CopyFreqToClipboard", "Copy", [this] {
        char text[40];
        // Four decimals: a frequency of 1234.5 is copied as "1234.5000". The value is read when
        // the item is chosen, so it belongs to the latest click.
        std::snprintf(text, sizeof text, "%.4f", core_.ClickFreq);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    });
    // AddItem has put the action at the end; inserting it before the first one moves it to the
    // top.
    spectrum->insertAction(spectrum->actions().first(), copy);
    for (const char* name : {"Menu_SpecPlotConfig", "Menu_DisplayColors", "SG_Menu_FFTsettings"}) {
        Item(name)->setCheckable(false);
        // This text must stay equal to kNeedsProperty, the key under which RefreshAvailability
        // looks for the form number.
        Item(name)->setProperty("telvoroNeeds", static_cast<int>(CHILD_CONFIG_DIALOG));
    }
    connect(spectrum, &QMenu::aboutToShow, this, [this, spectrum] {
        // Availability comes first, so that an enabled state reported by the core overrides it.
        RefreshAvailability(spectrum);
        ApplyPopupState(spectrum, PopupSpectrumPopup(core_));
    });

    QMenu* waterfall = new QMenu(this);
    waterfall->setObjectName("Popup_Waterfall");
    addItems(waterfall, {{"PM_WFall_SetVFO", "Set VFO ..."},
                         {"", ""},
                         {"Menu_WaterTimeScale", "Time grid"},
                         {"Menu_WaterFreqScale", "Frequency grid"},
                         {"Menu_WaterRotated90", "Rotated by 90 degrees"},
                         {"", ""},
                         {"PWMenu_CDFAngle", "(CDF not enabled)"},
                         {"PWMenu_CDFSetNullAngle", "Suppress signals from this direction (adjust cardioid)"},
                         {"PWMenu_CDFOptions", "Colour Direction Finder options ..."},
                         {"", ""},
                         {"PWMenu_FixCrs1", "Fix Cursor 1"},
                         {"PWMenu_UnlockCrs", "Unlock cursor"},
                         {"PWMenu_AddNoteForClickedPos", "Add marker for <time,freq>"},
                         {"PWMenu_JumpToNearestMarker", "Jump to nearest marker in \"event log\""},
                         {"", ""},
                         {"Menu_WaterConfig", "Display settings ..."},
                         {"Menu_WaterDisplayColors", "Display colours and fonts ..."},
                         {"WF_Menu_FFTsettings", "FFT settings ..."},
                         {"", ""},
                         {"MI_WF_User1", ""},
                         {"MI_WF_User2", ""},
                         {"Menu_WaterHelp", "Help"}});
    AddItem(waterfall, "PWMenu_OtherCrsFuncs", "Readout cursor options ...", [this] { PopUpAtPointer(PopupCursor); });
    // The amplitude bar's own submenu, its caption telling whether the bar is on.
    QMenu* bar = waterfall->addMenu("Amplitude bar");
    // The name goes on the action that opens the submenu, since ApplyPopupState looks for actions;
    // this is how the entry's caption can be set from the core.
    bar->menuAction()->setObjectName("MI_AmplBar");
    addItems(bar, {{"MI_AmplBarOnOff", "Toggle on/off"}, {"MI_ConfigureAmplBar", "Configure..."}});
    Item("MI_ConfigureAmplBar")->setProperty("telvoroNeeds", static_cast<int>(CHILD_CONFIG_DIALOG));
    // Lists items of both context menus, so it must come after both have been filled: Item would
    // find nothing for a name not yet added.
    for (const char* name : {"MI_Spc_SetCrs1", "MI_Spc_SetCrs2", "PWMenu_CDFAngle", "PWMenu_CDFSetNullAngle",
                             "PWMenu_CDFOptions", "PWMenu_FixCrs1", "PWMenu_UnlockCrs", "PWMenu_AddNoteForClickedPos",
                             "PWMenu_JumpToNearestMarker", "MI_ConfigureAmplBar"}) {
        Item(name)->setCheckable(false);
    }
    for (const char* name : {"PM_WFall_SetVFO", "MI_AmplBarOnOff", "Menu_WaterConfig", "Menu_WaterDisplayColors",
                             "WF_Menu_FFTsettings", "MI_WF_User1", "MI_WF_User2", "Menu_WaterHelp",
                             "MI_SPC_User1", "MI_SPC_User2", "Menu_SpecHelp", "MI_LTA_Clear"}) {
        Item(name)->setCheckable(false);
    }
    for (const char* name : {"Menu_WaterConfig", "Menu_WaterDisplayColors", "WF_Menu_FFTsettings"}) {
        // These three open pages of the configuration dialog, so they are greyed out together with
        // it when the menu opens.
        Item(name)->setProperty("telvoroNeeds", static_cast<int>(CHILD_CONFIG_DIALOG));
    }
    Item("Menu_PopSpectrumRef")->setProperty("telvoroNeeds", static_cast<int>(CHILD_CONFIG_DIALOG));
    connect(waterfall, &QMenu::aboutToShow, this, [this, waterfall] {
        RefreshAvailability(waterfall);
        ApplyPopupState(waterfall, Popup_WaterfallPopup(core_));
    });
    // The casts give both pairs the same type, which the braced list needs, as the two views may
    // be of different classes.
    for (const auto& [view, menu] : {std::pair{static_cast<QWidget*>(Img_SpectrumPlot), spectrum},
                                     std::pair{static_cast<QWidget*>(Img_Waterfall), waterfall}}) {
        // Qt emits customContextMenuRequested only under this policy.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // Plain copies for the lambda, because C++17 does not allow structured bindings to be
        // captured.
        QMenu* popup = menu;
        QWidget* source = view;
        // The signal gives the position relative to the view, whereas popup expects screen
        // coordinates.
        connect(view, &QWidget::customContextMenuRequested, this,
                [popup, source](const QPoint& at) { popup->popup(source->mapToGlobal(at)); });
    }
}
