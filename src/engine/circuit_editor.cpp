// The circuit window's prompts: parameter editor, node picker, source selection, trace.
#include "engine/circuit_editor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "config/digimode_settings.h"
#include "config/user_config.h"
#include "engine/circuit_components.h"
#include "engine/circuit_node_lists.h"
#include "engine/circuit_slider.h"
#include "engine/recorder.h"
#include "engine/tap_points.h"
#include "script/formatting.h"
#include "script/interpreter_context.h"
#include "script/system_commands.h"
#include "util/debug_log.h"
#include "util/small_dialogs.h"

// Runs the modal prompts behind the circuit display: typing a value into a component's setting,
// picking a node from a list, and routing a consumer to a source. Edits go through the hooks
// below, and while EditStringWithOption is null an edit ends as if cancelled. Source picks share
// one path: a component number selects the int32_t setting to write and the mask of nodes to
// offer, the list returns a node, and the setting is overwritten only after a choice. A small
// table of call counters keeps the log from being flooded by repeated trace calls.
T_CircuitDialogHooks CIRCUIT_DialogHooks = {};

namespace {

constexpr int kHelpCircuitWindow = 900;
constexpr int kTraceEntries = 32;
constexpr int kTraceMaxCount = 20;

// One slot per call tag. A Count of 0 marks the slot as free, so a zeroed table is an empty one.
struct T_TraceEntry {
    int Tag;
    int Count;
};
T_TraceEntry g_trace[kTraceEntries] = {};

// The node a list text names: 0 for the none entry ("-- (none) --").
int NodeOfText(const std::string& text)
{
    if (text.empty() || text[0] == '-') return 0;
    return CLI_ParseNodeName(text.c_str());
}

// Shows the list; the chosen node, or -1 on cancel.
int PickNode(const char* caption, const char* label, uint32_t mask, int current, int options)
{
    CIRCUIT_TraceCall(2618, "Filling list box with signal sources");
    const T_CircuitNodeList list = CIRCUIT_FillNodeListBox(mask, current, options);
    const int index = LISTBOX_SelectFromList(caption, label, kHelpCircuitWindow, list.Items, list.Selected);
    if (index < 0 || index >= static_cast<int>(list.Items.size())) return -1;
    return NodeOfText(list.Items[static_cast<size_t>(index)]);
}

// The settings are ordered in pairs, subindex = 2 * channel, plus 1 for the Q input: subindex 5 is
// the third channel's Q source. The channel caption in CIRCUIT_SelectSignalSource relies on the
// same order. Outside 0..7 the result is null.
int32_t* AnalyserSource(int analyser, int subindex)
{
    T_AnalyserConfig& a = UConfig.Analyser[analyser];
    int32_t* const sources[8] = {&a.ConnectSpectrumTo,    &a.ConnectSpectrumTo_Q,    &a.ConnectSpectrumCh2To,
                                 &a.ConnectSpectrumCh2To_Q, &a.ConnectSpectrumCh3To, &a.ConnectSpectrumCh3To_Q,
                                 &a.ConnectSpectrumCh4To,  &a.ConnectSpectrumCh4To_Q};
    return subindex >= 0 && subindex < 8 ? sources[subindex] : nullptr;
}

}  // namespace

void CIRCUIT_ClearTrace()
{
    for (T_TraceEntry& e : g_trace) e = T_TraceEntry{};
}

// Logs a tag's first call and then repeats #2 to #21: a count of 20 still passes the test and
// becomes 21, after which the tag is silent until CIRCUIT_ClearTrace. With all 32 slots taken, a
// new tag is not logged at all.
void CIRCUIT_TraceCall(int tag, const char* text)
{
    for (T_TraceEntry& e : g_trace) {
        if (e.Tag != tag || e.Count < 1) continue;
        if (e.Count > kTraceMaxCount) return;
        ++e.Count;
        UTL_WriteLog("Circuit screen, call #%d from line %d : %s", e.Count, tag, text);
        return;
    }
    for (T_TraceEntry& e : g_trace) {
        if (e.Tag > 0 && e.Count >= 1) continue;
        e.Tag = tag;
        e.Count = 1;
        UTL_WriteLog("Circuit screen, 1st call from line %d : %s", tag, text);
        return;
    }
}

// Returns 1 once the dialog was confirmed, and 0 on cancel, an unknown component or child, or a
// row without value or format. A child of -1 edits the component's own row; otherwise child counts
// from FirstChild.
int CIRCUIT_EditComponentParameter(const T_CircuitSlider* slider, int component, int child, const char* caption,
                                   int* sliderCode)
{
    const T_CircuitComponent* row = CIRCUIT_FindComponent(component);
    if (row == nullptr) return 0;
    CIRCUIT_TraceCall(3161, ("Trying to edit '" + std::string(row->Name) + "'").c_str());
    int help = row->HelpContext > 0 ? row->HelpContext : kHelpCircuitWindow;
    if (child >= 0) {
        // The default caption is taken before row moves on to the child, so the dialog is titled
        // with the parent while its label names the child.
        if (caption == nullptr) caption = row->Name;
        // LastChild is inclusive: with children 40 to 42, child 2 is accepted and child 3 refused.
        if (row->FirstChild < 0 || row->FirstChild + child > row->LastChild) return 0;
        row = CIRCUIT_FindComponent(row->FirstChild + child);
        if (row == nullptr) return 0;
        if (row->HelpContext > 0) help = row->HelpContext;
    }
    if (row->Value == nullptr || row->Format == nullptr) return 0;
    // The box starts ticked when the slider already drives this very row; rows are compared by
    // address.
    int option = slider != nullptr && slider->Row == row ? 1 : 0;
    double value = 0.0;
    if (row->ValueType == 3) value = *static_cast<const int32_t*>(row->Value);
    else if (row->ValueType == 6) value = *static_cast<const double*>(row->Value);
    char start[64];
    CLI_FormatNumber(row->Format, value, start, sizeof start);
    std::string text = start;
    std::string label = row->Name;
    if (row->Unit != nullptr) label += std::string("  [") + row->Unit + "]";
    const bool offersSlider = row->Kind == CIRCUIT_KIND_PARAMETER;
    if (CIRCUIT_DialogHooks.EditStringWithOption == nullptr ||
        CIRCUIT_DialogHooks.EditStringWithOption(caption != nullptr ? caption : row->Name, label.c_str(),
                                                 offersSlider ? "Connect to Slider" : nullptr,
                                                 offersSlider ? &option : nullptr, &text, 16, help) == 0) {
        return 0;
    }
    const double entered = CLI_EvalNumericText(6, text.c_str(), value);
    // The range test is also false for NaN, so that leaves the setting alone too. The cast drops
    // the fraction: 2.9 is stored as 2.
    if (row->ValueType == 3) {
        // A value no 32-bit setting holds leaves the setting as it is.
        if (std::fabs(entered) < 2147483648.0) *static_cast<int32_t*>(row->Value) = static_cast<int32_t>(entered);
    } else if (row->ValueType == 6) {
        *static_cast<double*>(row->Value) = entered;
    }
    // offersSlider is tested again because option can start at 1 for a row whose dialog never
    // showed the box. Without a tick the caller's code is left untouched.
    if (option != 0 && offersSlider && sliderCode != nullptr) *sliderCode = row->Id;
    CIRCUIT_TraceCall(3234, ("Finished editing '" + std::string(row->Name) + "'").c_str());
    return 1;
}

double CIRCUIT_EditDouble(const char* caption, const char* label, double value)
{
    // Sized for the largest double: "%lf" can give 309 digits, a point, six decimals, a sign and
    // the terminator, 318 characters.
    char start[400];
    std::snprintf(start, sizeof start, "%lf", value);
    std::string text = start;
    if (CIRCUIT_DialogHooks.EditStringWithOption == nullptr ||
        CIRCUIT_DialogHooks.EditStringWithOption(caption, label, nullptr, nullptr, &text, 16, kHelpCircuitWindow) == 0) {
        return value;
    }
    return CLI_EvalNumericText(6, text.c_str(), value);
}

// Stores nothing itself. Cancel returns the preselected node, so a caller cannot tell it from
// picking the same node again.
int CIRCUIT_SelectNode(const char* caption, int preselected, int options)
{
    const int node = PickNode(caption, "(only currently available sources are listed)", CIRCUIT_GetAvailableNodesMask(),
                              preselected, options);
    return node < 0 ? preselected : node;
}

// Returns 1 when a node was chosen, even the same one as before, and 0 on cancel or for a
// component without a source setting.
int CIRCUIT_SelectSignalSource(int component, int subindex, int options)
{
    char trace[96];
    std::snprintf(trace, sizeof trace, "Selecting source (param=%d, subindex=%d, options=%d)", component, subindex,
                  options);
    CIRCUIT_TraceCall(2491, trace);
    int32_t* store = nullptr;
    uint32_t mask = CIRCUIT_GetAvailableNodesMask();
    std::string channel;
    switch (component) {
    case 25: store = &UConfig.InputMonitorSource; break;
    case 27: store = &UConfig.OutputMonitorSource; break;
    case 47:
        store = &DigiModeSettings[0].ModulatorDest1;
        mask = (1u << 1) | (1u << 9);  // L1 and L5
        break;
    case 48: store = &DigiModeSettings[0].DemodSource1; break;
    case 50:
    case 51: {
        store = AnalyserSource(component - 50, subindex);
        // Keeps the channel index within 0..3 for whatever subindex comes in: 5 gives 2, and a
        // negative one gives 0.
        const int n = subindex >= 0 ? subindex / 2 % 4 : 0;
        const bool complex = UConfig.Analyser[component - 50].Channel[n].ComplexFFT == 2;
        char text[40];
        if (complex) std::snprintf(text, sizeof text, "Chn #%d, \"%c\"-input", subindex / 2 + 1, subindex % 2 == 0 ? 'I' : 'Q');
        else std::snprintf(text, sizeof text, "Channel #%d", subindex / 2 + 1);
        channel = text;
        break;
    }
    case 52:
    case 53: store = &UConfig.TDScope.Channel[component - 52].ConnectTo; break;
    case 222: store = &UConfig.Trigger.TrigSource; break;
    case 235: store = &UConfig.VoxSource; break;
    case 245:
        store = &UConfig.RecorderSource;
        mask = SOUND_GetRecorderSourceMask();
        break;
    default: return 0;
    }
    // Comes after the switch, so an unknown component returns without bringing up the window.
    if (CIRCUIT_DialogHooks.ShowCircuitWindow != nullptr) CIRCUIT_DialogHooks.ShowCircuitWindow();
    // The recorder's preselection is asked from the recorder, not read from the setting that the
    // choice is written to.
    const int current = component == 245 ? SOUND_GetRecorderSourceNode() : (store != nullptr ? *store : 0);
    std::string caption = std::string(component == 47 ? "Destination" : "Source") + " for " +
                          CIRCUIT_GetComponentName(component);
    if (!channel.empty()) caption += ", " + channel;
    const char* label = component == 47 ? "(only currently available destinations are listed)"
                                        : "(only currently available sources are listed)";
    const int node = PickNode(caption.c_str(), label, mask, current, options);
    CIRCUIT_TraceCall(2649, "Finished selecting signal source");
    if (node < 0) return 0;
    if (store != nullptr) {
        // Compared before the overwrite, so confirming the old node does not trigger the FFT
        // source update. That update follows a change of any setting handled here, not just the
        // analysers'.
        const bool changed = *store != node;
        *store = node;
        if (changed) SOUND_UpdateFftInputSources();
    }
    return 1;
}

// Shows a second list for the Q input when the channel's ComplexFFT is 2, and then returns that
// list's result. Only channels above 0 get the none entry, so the first channel is not offered it.
int CIRCUIT_SelectAnalyserChannelSources(int channel, int subindex, int qSubindex)
{
    const int options = CIRCUIT_LIST_WITH_RATE | CIRCUIT_LIST_CHAIN_ORDER | (channel > 0 ? CIRCUIT_LIST_WITH_NONE : 0);
    int result = CIRCUIT_SelectSignalSource(50, subindex, options);
    if (UConfig.Analyser[0].Channel[channel % 4].ComplexFFT == 2) result = CIRCUIT_SelectSignalSource(50, qSubindex, options);
    return result;
}
