// The terminal's menus that set up the channel's input and tuning scope, and its help menu:
// the signal source and input type, the tuning scope's pop-up on the image, and the help
// items with the debugging box.
#include "digimodes/ui/terminal_form.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "app/ui/about_form.h"
#include "app/window_registry.h"
#include "config/digimode_settings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/psk_det.h"
#include "digimodes/terminal_logic.h"
#include "engine/circuit_node_lists.h"
#include "engine/circuit_nodes.h"
#include "util/help_launcher.h"

namespace {

constexpr int kHelpTerminal = 1300;
constexpr int kHelpTuningScope = 1310;

// One row of the signal source menu. BuildSourceMenus turns each row into an action, so a new
// source needs only a new row here, and the table order is the menu order.
struct T_SourceItem {
    const char* caption;
    T_CircuitNode node;
};
const T_SourceItem kSources[] = {
    {"L1 (left input from soundcard or ADC)", NODE_L1},      {"R1 (right input from soundcard or ADC)", NODE_R1},
    {"L2 (left channel, after 1st DSP blackbox)", NODE_L2},  {"R2 (right channel, after 1st DSP blackbox)", NODE_R2},
    {"L3 (after left mixer / multiplier)", NODE_L3},         {"R3 (after right mixer / multiplier)", NODE_R3},
    {"L4 (after left filter)", NODE_L4},                     {"R4 (after right filter)", NODE_R4},
    {"L5 ( left output to soundcard or DAC)", NODE_L5},      {"R5 ( right output to soundcard or DAC)", NODE_R5},
};

const char* const kScopeModeCaptions[5] = {
    "X/Y for mark/space",
    "U(t) for mark and space (or their equivalents)",
    "Bit Phase Vectors",
    "Bit Phase over time",
    "Automatic (scope display depending on the digimode)",
};

// XOR flips the given bit and leaves the other options in the word alone. With word 5 and bit 4
// the first call gives 1 and the second gives 5 again.
void ToggleBit(int32_t& word, int32_t bit)
{
    word ^= bit;
}

}  // namespace

// Adds the two submenus to the Settings menu. The handlers capture the form and read channel_ when
// an item is chosen, so they write to the settings of the channel the form has at that moment, not
// the one it had when the menu was built.
void TTerminalForm::BuildSourceMenus(QMenu* settings)
{
    QMenu* source = settings->addMenu("Signal Source");
    MI_SignalSource = source->menuAction();
    for (const T_SourceItem& item : kSources) {
        const T_CircuitNode node = item.node;
        // The node's sample rate is compared on the next tick, which sets the mode up again.
        source->addAction(item.caption, this, [this, node] { DigiModeSettings[channel_].DemodSource1 = node; });
    }
    source->addSeparator();
    source->addAction("Show these sources in the circuit diagram", this, [] { ShowWindowByNumber(5, APP_SHOW_RESTORE); });

    QMenu* input = settings->addMenu("Input type");
    MI_InputType = input->menuAction();
    input->addAction("Real (single channel, only positive frequencies)", this,
                     [this] { DigiModeSettings[channel_].ComplexInput = 0; });
    input->addAction("Complex ( with I/Q processing for SDRs )", this,
                     [this] { DigiModeSettings[channel_].ComplexInput = 1; });

    // The captions are rebuilt from the settings each time the menu opens, so they are right even
    // when a value was changed somewhere other than in these submenus. Any nonzero ComplexInput is
    // shown as complex.
    connect(settings, &QMenu::aboutToShow, this, [this] {
        const t_DigM_Settings& s = DigiModeSettings[channel_];
        MI_SignalSource->setText(QString("Signal Source (\"I\"): ") + CIRCUIT_GetNodeName(s.DemodSource1));
        MI_InputType->setText(s.ComplexInput != 0 ? "Input type : Complex (I/Q)" : "Input type : REAL");
    });
}

void TTerminalForm::BuildHelpMenu()
{
    QMenu* help = MainMenu->addMenu("&Help");
    help->addAction("&Index", this, [] { HELP_ShowTopic(kHelpTerminal); });
    help->addAction("Debugging Info #1", this, [this] { ShowDebugInfo(); });
    help->addAction("&About", this, [this] { ABOUT_ShowModal(this); });
}

// The sample rates the channel works at and, for PSK, how its detector decimates.
QString TTerminalForm::DebugInfoText() const
{
    const t_DigM_Vars& v = DigiModeVars[channel_];
    std::string text = "Internal input sample rate: " + TERM_FormatFloat(v.Params.InputSampleRate, "##000.0") +
                       "\r\nInternal output sample rate: " + TERM_FormatFloat(v.Params.OutputSampleRate, "##000.0");
    // The detector exists only in some states of the channel, so it is tested before its
    // decimation figures are read. Without it, one line replaces the four PSK lines, and the
    // symbol rate is left out too.
    if (v.PskDet) {
        text += "\r\nPSK symbol rate: " + TERM_FormatFloat(v.Params.SymbolRate, "###0.0##");
        text += "\r\nPSK decimation ratio: " + std::to_string(v.PskDet->GetDecimationRatio());
        text += "\r\nBit sampling rate: " + TERM_FormatFloat(v.PskDet->GetDecimatedSampleRate(), "###0.0##");
        text += "\r\nOversampling factor: " + std::to_string(v.PskDet->GetSamplesPerSymbol());
    } else {
        text += "\r\nPSK detector not initialized";
    }
    return QString::fromStdString(text);
}

// The text is formatted once, when the box is created, so the figures do not change while it is
// open. exec() runs its own event loop, and the form's timer can go on ticking meanwhile.
void TTerminalForm::ShowDebugInfo()
{
    // The box must come from new because WA_DeleteOnClose makes Qt delete it on closing. A box on
    // the stack would be destroyed twice.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), DebugInfoText(), QMessageBox::Ok, this);
    box->setObjectName("DebugInfoBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

// Builds the pop-up once. Its handlers write only to the channel's settings or variables, and the
// check marks are derived from those values whenever the menu opens.
void TTerminalForm::BuildScopePopup()
{
    Pop_TuningScope = new QMenu(this);
    Pop_TuningScope->setObjectName("Pop_TuningScope");
    for (int m = 0; m < 5; ++m) {
        // The index runs from 0 to 4 but the stored mode from 1 to 5: "Bit Phase Vectors" at index
        // 2 stores 3. The lambda copies m, since the loop variable is gone by the time an item is
        // chosen.
        MI_ScopeModes[m] = Pop_TuningScope->addAction(kScopeModeCaptions[m], this,
                                                      [this, m] { DigiModeSettings[channel_].ScopeMode = m + 1; });
        MI_ScopeModes[m]->setCheckable(true);
    }
    Pop_TuningScope->addSeparator();
    MI_ScopeCommonArea = Pop_TuningScope->addAction("Common vertical area (for all U(t)-channels)", this, [this] {
        ToggleBit(DigiModeSettings[channel_].ScopeVertOpt, DIGIM_SCOPE_VERT_COMMON_AREA);
    });
    MI_SlowFadeScope = Pop_TuningScope->addAction("Slowly fading image", this, [this] {
        ToggleBit(DigiModeSettings[channel_].ScopeHorzOpt, DIGIM_SCOPE_HORZ_SLOW_FADE);
    });
    MI_ScopeStopped2 = Pop_TuningScope->addAction("Stopped", this, [this] {
        // The stop flag lives in the channel's variables, not in its settings like the other scope
        // options. Any nonzero value counts as stopped and goes back to 0.
        int32_t& stopped = DigiModeVars[channel_].Modem.ScopeStopped;
        stopped = stopped != 0 ? 0 : 1;
    });
    for (QAction* a : {MI_ScopeCommonArea, MI_SlowFadeScope, MI_ScopeStopped2}) a->setCheckable(true);
    Pop_TuningScope->addSeparator();
    Pop_TuningScope->addAction("Settings...", this, [this] { ShowConfigDialog(5); });
    Pop_TuningScope->addAction("Help", this, [] { HELP_ShowTopic(kHelpTuningScope); });
    // Qt flips a checkable action by itself when it is clicked, so each mark is set again here
    // from the real state. setChecked() does not emit triggered(), so this refresh never runs the
    // handlers above.
    connect(Pop_TuningScope, &QMenu::aboutToShow, this, [this] {
        const t_DigM_Settings& s = DigiModeSettings[channel_];
        const int mode = DIGIMODE_GetEffectiveScopeMode(&s);
        // The mark follows the effective mode, not the raw ScopeMode field. The actions form no
        // exclusive group, so the loop also has to clear the four that do not match.
        for (int m = 0; m < 5; ++m) MI_ScopeModes[m]->setChecked(mode == m + 1);
        MI_ScopeCommonArea->setChecked((s.ScopeVertOpt & DIGIM_SCOPE_VERT_COMMON_AREA) != 0);
        MI_SlowFadeScope->setChecked((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_SLOW_FADE) != 0);
        MI_ScopeStopped2->setChecked(DigiModeVars[channel_].Modem.ScopeStopped != 0);
    });
}
