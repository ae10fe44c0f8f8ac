// The items of the main window's menus that switch the parts of the display and the graph's
// drawing options, open the debug pages, and leave the program: in the View/Windows and File
// menus, the Options menu's audio-file item, and the spectrum-graph and waterfall popups. The
// popups' check marks come from their own refresh when they open.
#include <QAction>
#include <QMenu>

#include "app/ui/telvoro_form.h"
#include "app/view_commands.h"
#include "app/window_registry.h"

// Adds the display, debug and exit items to menus that already exist, each with a handler that
// passes the click to a core function. Drawing options go through ToggleGraphOption, the other
// items through a click function of their own. Several commands appear in more than one menu and
// share a handler, so every copy acts on the same state. The popups, MI_View, MI_Options and
// MI_File must have been created before this runs.
void TTelvoro::CreateViewCommandItems()
{
    // Adds one checkable item for a drawing option. The option is captured by value because the
    // parameter is gone when the user clicks.
    const auto option = [this](QMenu* menu, const char* name, const char* caption, T_GraphOption which) {
        AddItem(menu, name, caption, [this, which] { ToggleGraphOption(core_, which); })->setCheckable(true);
    };
    // These two handlers serve the spectrum popup, the waterfall popup and the View menu alike.
    const auto graphVisible = [this] { Menu_SpectrumGraphVisibleClick(core_); };
    const auto waterfallVisible = [this] { Menu_WaterfallVisibleClick(core_); };

    // The popup is found by its object name; when there is none, its whole block is skipped
    // without an error.
    if (QMenu* spectrum = findChild<QMenu*>("PopupSpectrum")) {
        spectrum->addSeparator();
        AddItem(spectrum, "Menu_SpectrumGraphVisible", "Spectrum graph visible", graphVisible)->setCheckable(true);
        AddItem(spectrum, "Menu_WaterfallVisible", "Waterfall visible", waterfallVisible)->setCheckable(true);
        QMenu* graph = spectrum->addMenu("Graph options");
        graph->setObjectName("MI_GraphOptions");
        option(graph, "MI_ShowMinMaxInGraph", "Emphasize max- AND MIN-values in graph", T_GraphOption::MinMax);
        // The ampersands in this submenu give the mnemonics B, C, P, L, M, W and R. A new caption
        // needs another letter, since Qt only moves between items that share one.
        option(graph, "MI_SpectrumGraphAsBars", "paint Spectrum as multi-coloured &Bargraph", T_GraphOption::Bars);
        option(graph, "MI_GraphCoarseDisplay", "&Coarse display (4 pixel/step) for higher speed ",
               T_GraphOption::Coarse);
        option(graph, "MI_GraphPeakHold", "show &Peak holding graph", T_GraphOption::PeakHold);
        option(graph, "MI_GraphLongTermAvrg3", "show &Long-term average graph", T_GraphOption::LongTermAverage);
        option(graph, "MI_GraphMomentaryFFT", "show &momentary FFT graph (non-average)", T_GraphOption::MomentaryFft);
        option(graph, "MI_GRAPH_ShowNormalFft", "show normal FFT (spectrum of last &waterfall-line)",
               T_GraphOption::NormalFft);
        option(graph, "MI_GraphAutoRange", "Auto Ranging (amplitudes)", T_GraphOption::AutoRange);
        graph->addSeparator();
        option(graph, "MI_GraphShowRadioStations", "show &Radio Station List (frequencies), loaded from:",
               T_GraphOption::RadioStations);
        // Has no check mark because it runs a command instead of switching an option. It starts
        // with an empty caption, right below the item whose text ends in "loaded from:".
        AddItem(graph, "MI_Graph_RadioStationFilename", "", [this] { MI_Graph_RadioStationFilenameClick(core_); });
        // The long-term average's own items sit with its "Clear" and "AGC".
        if (QAction* clear = Item("MI_LTA_Clear")) {
            // Built by hand because it has to stand in front of an existing item. insertAction
            // does not take ownership, so the popup is given as parent and deletes the item.
            QAction* show = new QAction("&Show in graph", spectrum);
            show->setObjectName("MI_GraphLongTermAvrg2");
            show->setCheckable(true);
            // Switches the same option as MI_GraphLongTermAvrg3 in the submenu, so both marks
            // stand for one state. The triggered signal is not sent by setChecked, so code that
            // sets the mark does not toggle the option.
            connect(show, &QAction::triggered, this, [this] { ToggleGraphOption(core_, T_GraphOption::LongTermAverage); });
            spectrum->insertAction(clear, show);
        }
    }
    if (QMenu* waterfall = findChild<QMenu*>("Popup_Waterfall")) {
        waterfall->addSeparator();
        // The popup items carry object names different from those of their twins, so a lookup by
        // name finds exactly one of them.
        AddItem(waterfall, "Menu_WaterfallVisible2", "Waterfall visible", waterfallVisible)->setCheckable(true);
        AddItem(waterfall, "MI_SpecGraph2", "Spectrum graph visible", graphVisible)->setCheckable(true);
        option(waterfall, "MI_MultiStrip", "multi-strip spectrogram", T_GraphOption::MultiStrip);
    }

    QMenu* v = MI_View;
    v->addSeparator();
    AddItem(v, "MI_ViewSpectrumGraph", "Spectrum Graph", graphVisible)->setCheckable(true);
    AddItem(v, "MI_ViewSpectrogram", "Spectrogram", waterfallVisible)->setCheckable(true);
    option(v, "MI_ViewCorrelogram", "Correlogram", T_GraphOption::Correlogram);
    // Qt flips the mark of a checkable item before the handler runs, and the handler is not told
    // the new state. The command has to work from the core's own state.
    AddItem(v, "MI_ViewAmplitudeBar", "Amplitude Bar", [this] { MI_ViewAmplitudeBarClick(core_); })->setCheckable(true);
    v->addSeparator();
    AddItem(v, "MI_ShowDebugWindow_Main", "Debug window, main part", [this] { MI_ShowDebugWindow_MainClick(core_); })
        ->setCheckable(true);
    AddItem(v, "Menu_ViewErrorHistory", "Error History", [this] { Menu_ViewErrorHistoryClick(core_); })
        ->setCheckable(true);
    AddItem(v, "Menu_CpuPerformanceWindow", "CPU load", [this] { Menu_CpuPerformanceWindowClick(core_); })
        ->setCheckable(true);
    AddItem(v, "MI_ShowDebugWindow_Misc", "Debug window, 'miscellaneous'",
            [this] { MI_ShowDebugWindow_MiscClick(core_); })
        ->setCheckable(true);
    AddItem(v, "MI_ViewComms", "Communications, CAT traffic monitor", [this] { MI_ViewCommsClick(core_); })
        ->setCheckable(true);

    // A plain command without a check mark; it is the one item here that passes a further argument
    // to AddItem.
    AddItem(MI_Options, "MM_WaveFileSettings", "Audio file settings (for 'record' and 'play')",
            [this] { MM_WaveFileSettingsClick(core_); }, CHILD_CONFIG_DIALOG);

    MI_File->addSeparator();
    AddItem(MI_File, "ExitWithoutSaving", "Exit &without saving", [this] { ExitWithoutSavingClick(core_); });
    AddItem(MI_File, "Exit", "E&xit", [this] { ExitClick(core_); });
}
