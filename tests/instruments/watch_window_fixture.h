// The watch window over a list with one channel "Level" (the script variable lvl), two plotted
// channels, a plot file in a temporary data-files directory, shown offscreen; Steps() runs
// plot steps one second apart with lvl counting up.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/ui/watch_window.h"
#include "instruments/plot_diagram.h"
#include "instruments/watch_list.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/test_support.h"
#include "util/ui/check_list_dialog.h"
#include "util/ui/input_dialog_window.h"

namespace test_support {

struct WatchWindowFixture {
    explicit WatchWindowFixture(const std::function<void(T_WatchWindowConfig&)>& adjust = {})
    {
        saved = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir.path());
        CLI_Init();
        CFG_SetWatchDefaults();
        T_WatchWindowConfig& w = UConfig.Watch;
        std::strcpy(w.List[0].Title, "Level");
        std::strcpy(w.List[0].Expr, "lvl");
        std::strcpy(w.List[0].Form, "##0.0");
        std::strcpy(w.List[0].MinV, "0");
        std::strcpy(w.List[0].MaxV, "400");
        w.List[0].ShowWhat = 7;
        w.List[0].PenDisplayStyle = 3;
        w.List[0].PenColor = 0x00FF00;
        w.PlotMaxSamples = 2000;
        w.PlotMaxChannels = 2;
        w.SecPerStep = 1.0;
        w.Running = 1;
        std::strcpy(w.PlotFileName, "plotter_window.tmp");
        w.LegendPos = 4;
        w.LegendDetails = 1;
        w.GridColor = 0xCFCFCF;
        w.LabelColor = 0xFFFFFF;
        w.Axis[0].AxisAssign = 1;
        std::strcpy(w.LegendFontName, "DejaVu Sans");
        if (adjust) adjust(w);
        UConfig.WatchListAndPlotter = {};
        WatchFormState = T_WatchFormState{};
        WatchDiagram = T_PlotDiagram{};
        WatchStagingSample = T_PlotSample{};
        WatchLastPlotTime = 0.0;
        WATCH_Init();
        form = std::make_unique<TWatchForm>();
        form->resize(700, 420);
        form->show();
    }
    ~WatchWindowFixture()
    {
        form.reset();
        CHKLIST_RemoveForm();
        WIN_InstallDialogs(false);
        WATCH_WindowHooks = {};
        UConfig.LockWindows = 0;
        UConfig.WatchListAndPlotter = {};
        APP_SetDataFilesDirectory(saved);
    }
    void Steps(int n, double from = 1700000000.0)
    {
        for (int i = 0; i < n; ++i) {
            const std::string line = "lvl=" + std::to_string(i % 400);
            T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line.c_str());
            CLI_ExecuteLine(c);
            CLI_ReleaseContext(c);
            WATCH_PlotterStep(from + i);
        }
    }
    // Chooses the window's menu item (in its menu bar or any of its pop-ups) with that caption, as
    // the user does: its menu is opened first, so that the items show their state.
    void Choose(const QString& caption)
    {
        for (QMenu* menu : form->findChildren<QMenu*>()) {
            for (QAction* a : menu->actions()) {
                if (a->text() != caption) continue;
                emit menu->aboutToShow();
                a->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << caption.toStdString();
    }
    test_support::TempDir dir;
    std::string saved;
    std::unique_ptr<TWatchForm> form;
};

}  // namespace test_support
