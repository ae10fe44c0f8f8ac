// Helpers shared by the tests of the main window's core: a probe that the interpreter calls
// for the "spectrum" object (so a test sees which commands ran and in which caller context),
// draining the error history (also what the debug window took of it), and resetting the command line, the play list and the analysis
// input between tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextEdit>

#include <string>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/start_stop_menu.h"
#include "display/display_layout.h"
#include "engine/sound_module.h"
#include "media/play_list.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "util/command_line_args.h"
#include "util/error_history.h"

// What the main window was asked: to close, and to hide or show its menus and border.
inline int32_t MainWindowCloseRequests = 0;
inline int32_t MainWindowMenusHidden = 0;

namespace app_test {

struct ProbeCall {
    int callerKind;
    std::string text;  // what followed the keyword
};
inline std::vector<ProbeCall> g_probeCalls;

// Takes the rest of the statement as its own.
inline int ProbeHandler(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    std::string rest;
    while (*context->pszCursor != '\0' && *context->pszCursor != ';') rest += *context->pszCursor++;
    g_probeCalls.push_back({context->iCallerKind, rest});
    return 0;
}

// Once an error has opened the debug window, the window reads the history itself and shows
// it: the lines it shows count as drained too, and leave it as they leave the ring.
inline void TakeDebugWindowLines(std::vector<std::string>* lines)
{
    if (QApplication::instance() == nullptr) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* edit = qobject_cast<QTextEdit*>(widget);
        if (edit == nullptr || edit->objectName() != QLatin1String("Ed_ErrorHistory")) continue;
        for (const QString& line : edit->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines->push_back(line.toStdString());
        }
        edit->clear();
    }
}

inline std::vector<std::string> DrainErrorHistory()
{
    std::vector<std::string> lines;
    TakeDebugWindowLines(&lines);
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) == 1) lines.emplace_back(entry.sz511Text);
    return lines;
}

inline bool HistoryHas(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

class AppTest : public testing::Test {
  protected:
    void SetUp() override
    {
        CLI_Init();
        CLI_RegisterHandler("spectrum", ProbeHandler, 0);
        g_probeCalls.clear();
        CMDLINE_Reset();
        PLAYLIST_Clear(&AudioPlayList);
        InstanceInfo = T_InstanceInfo{};
        InstanceInfo.MainFormConstructed = 1;
        form_.Hooks.Close = [] { ++MainWindowCloseRequests; };
        form_.Hooks.ShowMenusAndBorder = [](bool show) { MainWindowMenusHidden = show ? 0 : 1; };
        InstanceInfo.MainWindow = &form_;
        MainWindowCaption.clear();
        ApplicationTitle.clear();
        CaptionSetByScript = 0;
        MainWindowCloseRequests = 0;
        MainWindowMenusHidden = 0;
        AnalysisInputFile.CloseFile();
        AudioFileParams = T_AudioFileParams{};
        ResetAnalysisInputState();
        for (int slot = 0; slot < SPECDISP_STATUS_SLOTS; ++slot) {
            SpecDispStatusText[slot][0] = '\0';
            SpecDispStatusLifetimeMs[slot] = 0;
        }
        SpecDispCurrentStatusSlot = 0;  // a failed open forces its reason into view
        DrainErrorHistory();
    }
    void TearDown() override
    {
        CLI_RegisterHandler("spectrum", nullptr, 0);
        // The instance record and the captions as a new process has them: a title or instance
        // number set here must not reach the captions of window tests that run later.
        InstanceInfo = T_InstanceInfo{};
        MainWindowCaption.clear();
        ApplicationTitle.clear();
        CaptionSetByScript = 0;
        AnalysisInputFile.CloseFile();
        AudioFileParams = T_AudioFileParams{};
        ResetAnalysisInputState();
        WIN_SetCommandLine(std::vector<std::string>{});
        CMDLINE_Reset();
    }

    // The analysis input's flags as a new process has them: the tests open, pause, stop and
    // finish inputs, and tests of the main loop that run after them must not find an analyser
    // left paused or an end left handled.
    static void ResetAnalysisInputState()
    {
        SOUND_InputKind.store(0);
        SOUND_InputEnabled.store(0);
        SOUND_FileFinished.store(0);
        AnalyserPaused = 0;
        EndHandled = 0;
        MoreFileData = 0;
        ReconnectCountdown = -1;
        CloseWebStreamForm = 0;
    }

    T_MainWindow form_;  // only its hooks: what the commands ask of the main window
};

}  // namespace app_test
