// The Winamp plug-in window: lists the host's table of input plug-ins and lets the user allow
// or forbid each.
#include "devices/ui/winamp_plugin_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/help_menu.h"
#include "app/ui/child_windows.h"
#include "devices/winamp_host.h"

namespace {

constexpr int kHelpContext = 236;

// Turns null by itself when the main window, its parent, deletes the window; WPH_ShowPluginWindow
// then makes a new one.
QPointer<TWPH_GUI> g_window;

QListWidget* AddListPage(QTabWidget* pages, const char* title, const char* listName, QWidget* header)
{
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    // The header is made without a parent; adding it to the layout gives it to the page, which
    // deletes it later.
    if (header != nullptr) layout->addWidget(header);
    auto* list = new QListWidget(page);
    list->setObjectName(listName);
    // Fixed pitch, so that the extension lists start in one column.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(list);
    pages->addTab(page, title);
    return list;
}

}  // namespace

// Pads a short name to 20 columns: "in_mp3.dll" gets ten blanks. Names are cut at 40 characters,
// and both texts are read in the system's 8-bit encoding.
QString WPH_PluginLine(const char* dllName, const char* extensions)
{
    const QString name = QString::fromLocal8Bit(dllName).left(40);
    // A name of 20 characters or more keeps one blank before the extensions, for reading.
    return (name.size() < 20 ? name.leftJustified(20, ' ') : name + ' ') + QString::fromLocal8Bit(extensions);
}

TWPH_GUI::TWPH_GUI(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("WPH_GUI");
    setWindowTitle("WA Plugins");
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    auto* header = new QLabel("used?  plugin name     supported file extensions");
    header->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    CLB_InputPlugins = AddListPage(PageControl, "Input plugins", "CLB_InputPlugins", header);
    CLB_OutputPlugins = AddListPage(PageControl, "Output plugins", "CLB_OutputPlugins", nullptr);
    CLB_DSP_Plugins = AddListPage(PageControl, "DSP Plugins", "CLB_DSP_Plugins", nullptr);

    Lab_Error = new QLabel(this);
    Lab_Error->setObjectName("Lab_Error");
    Btn_Close = new QPushButton("Close", this);
    Btn_Close->setObjectName("Btn_Close");
    Btn_Configure = new QPushButton("Configure", this);
    Btn_Configure->setObjectName("Btn_Configure");
    Btn_Help = new QPushButton("&Help", this);
    Btn_Help->setObjectName("Btn_Help");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Lab_Error, 1);
    buttons->addWidget(Btn_Close);
    buttons->addWidget(Btn_Configure);
    buttons->addWidget(Btn_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);
    resize(480, 300);

    // itemChanged does not tell a user's click from a change made by code, which is why FormShow
    // raises m_filling.
    connect(CLB_InputPlugins, &QListWidget::itemChanged, this, [this] { CLB_InputPluginsClick(); });
    connect(Btn_Close, &QPushButton::clicked, this, [this] { Btn_CloseClick(); });
    connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

void TWPH_GUI::showEvent(QShowEvent* event)
{
    // The list is refilled whenever the window is shown, so it follows a plug-in table that
    // changed while it was closed.
    FormShow();
    QWidget::showEvent(event);
}

void TWPH_GUI::FormShow()
{
    // Setting an item's flags or check state emits itemChanged. Without this guard the handler
    // would find the new line still unchecked and clear the entry's Enabled before it is read
    // below.
    m_filling = true;
    CLB_InputPlugins->clear();
    CLB_OutputPlugins->clear();
    CLB_DSP_Plugins->clear();
    for (const T_WPH_Plugin& entry : WPH_Plugins.Entries) {
        // The fill ends at the first unused entry instead of skipping it: a skipped one would
        // shift the later lines against the table, and CLB_InputPluginsClick would set the flags
        // of the wrong plug-ins.
        if (!WPH_IsEntryValid(&entry) || entry.DllName[0] == '\0') break;
        auto* item = new QListWidgetItem(WPH_PluginLine(entry.DllName, WPH_FirstExtensionList(&entry)),
                                         CLB_InputPlugins);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.Enabled != 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void TWPH_GUI::CLB_InputPluginsClick()
{
    if (m_filling) return;
    // The lines stand in the table's order, so a line's position is its entry's.
    const int lines = std::min(CLB_InputPlugins->count(), WPH_MAX_PLUGINS);
    for (int i = 0; i < lines; ++i) {
        T_WPH_Plugin& entry = WPH_Plugins.Entries[i];
        if (!WPH_IsEntryValid(&entry)) continue;
        entry.Enabled = CLB_InputPlugins->item(i)->checkState() == Qt::Checked ? 1 : 0;
    }
    // The configuration saves the allowed list as it stands, so it follows the flags now.
    WPH_RebuildEnabledList();
}

void TWPH_GUI::Btn_CloseClick()
{
    // Closing only hides the window, as it is not set to be deleted on close; the next show uses
    // the same object.
    close();
}

void TWPH_GUI::Btn_HelpClick()
{
    APP_ShowHelpTopic(kHelpContext);
}

void WPH_ShowPluginWindow()
{
    // Made on first use as a child of the main window. If it is already visible, show() changes
    // nothing and raise() brings it to the front, without a new fill of the list.
    if (g_window.isNull()) g_window = new TWPH_GUI(APPUI_ChildForm(CHILD_MAIN_WINDOW));
    g_window->show();
    g_window->raise();
}

// Null until WPH_ShowPluginWindow has made the window; a closed window is still returned.
TWPH_GUI* WPH_PluginWindow()
{
    return g_window.data();
}
