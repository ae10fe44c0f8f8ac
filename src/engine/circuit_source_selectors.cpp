// The source selectors' captions and colours, the settings watch of the diagram refresh, and
// the rows of the selectors' clicks.
#include "engine/circuit_source_selectors.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "config/analyser_settings.h"
#include "config/digimode_settings.h"
#include "config/user_config.h"
#include "engine/circuit_components.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_node_lists.h"
#include "engine/circuit_popup_rows.h"
#include "engine/node_rates.h"
#include "engine/recorder.h"
#include "engine/signal_generator.h"
#include "engine/tap_points.h"
#include "script/system_commands.h"
#include "util/crc16.h"

namespace {

using namespace circuit_rows;

// Supplies what a circuit diagram needs for its source selectors: the rows behind their clicks,
// their captions and states, and a test for changed settings. The rows are built once, while
// CIRCUIT_SourceSelectors reads the settings afresh on each call. The two lists are ordered
// differently, so a selector's name is what links them. CIRCUIT_SettingsChanged works on a copy of
// the whole settings block and keeps its last findings in the caller's watch, so a caller can ask
// repeatedly and refresh only on true.
int32_t* CounterSource(C) { return &UConfig.Counter.Source[0]; }

// Analyser 1's channel sources and their Q sources, channels 1..4.
int32_t AnalyserSource(int channel, bool q)
{
    // The table is filled from the settings on each call, so no stale source is returned. The
    // channel counts from 0 and must be 0 .. 3, as it is not checked.
    const T_AnalyserConfig& a = UConfig.Analyser[0];
    const int32_t sources[4][2] = {{a.ConnectSpectrumTo, a.ConnectSpectrumTo_Q},
                                   {a.ConnectSpectrumCh2To, a.ConnectSpectrumCh2To_Q},
                                   {a.ConnectSpectrumCh3To, a.ConnectSpectrumCh3To_Q},
                                   {a.ConnectSpectrumCh4To, a.ConnectSpectrumCh4To_Q}};
    return sources[channel][q ? 1 : 0];
}

int32_t AnalyserChannelState(int channel, bool complex)
{
    const int32_t source = AnalyserSource(channel, false);
    // The order of the tests matters: an inactive display is passive even with a bad source, and
    // in complex mode a missing Q source is an error even when the channel has no first source
    // either.
    if (UConfig.Display[0].SpectrumActive == 0) return CIRCUIT_STATE_PASSIVE;
    if (complex && AnalyserSource(channel, true) == 0) return CIRCUIT_STATE_ERROR;
    // Here 0 from the check is already an error, whereas ScopeChannelState accepts it. Source 0
    // means not connected and skips the check.
    if (source != 0 && CIRCUIT_CheckSourceNode(source, 50) <= 0) return CIRCUIT_STATE_ERROR;
    return source != 0 ? CIRCUIT_STATE_ACTIVE : CIRCUIT_STATE_PASSIVE;
}

int32_t ScopeChannelState(int channel)
{
    if (UConfig.TDScope.Active == 0) return CIRCUIT_STATE_PASSIVE;
    if (CIRCUIT_CheckSourceNode(UConfig.TDScope.Channel[channel].ConnectTo, 52 + channel) < 0) {
        return CIRCUIT_STATE_ERROR;
    }
    // With the scope active and the source accepted, the component's own state decides the colour;
    // scope channels 0 and 1 are components 52 and 53.
    return SOUND_GetComponentState(52 + channel);
}

template <int channel>
int AnalyserChannelClick(T_CircuitPopupContext&)
{
    // Each channel owns two neighbouring subindices, the source and its Q source: channel 2 uses 4
    // and 5. The channel is a template argument because a handler receives nothing but the
    // context.
    return CIRCUIT_SelectAnalyserChannelSources(channel, 2 * channel, 2 * channel + 1);
}

// A monitor's source; when confirmed its monitor window opens.
template <int component, int window>
int MonitorSourceClick(T_CircuitPopupContext&)
{
    // A result of 0 leaves the window closed. After a confirmed selection the click counts as done
    // even when no window hook is set.
    if (CIRCUIT_SelectSignalSource(component, 0, 12) == 0) return 0;
    if (CIRCUIT_DialogHooks.ShowWindow != nullptr) CIRCUIT_DialogHooks.ShowWindow(window);
    return 1;
}

int RecorderSourceClick(T_CircuitPopupContext& c)
{
    // Filled in before the selection starts, so it refers to the node the recorder uses up to now.
    c.InfoBoxSlot = SOUND_NodeToDiagramIndex(SOUND_GetRecorderSourceNode());
    return CIRCUIT_SelectSignalSource(245, 0, 12);
}

// A selector that stores its source through the source selection of its component.
T_CircuitMenuItem Picker(const char* name, int component, int subindex)
{
    // Has no handler; component and subindex alone tell the picker action which source to set.
    return Row(nullptr, name, "", A::SourcePicker, nullptr, component, nullptr, F::Nothing, subindex);
}

// The opposite of Picker: component 0 and no action data, as the handler does all the work.
T_CircuitMenuItem Click(const char* name, Handler handler)
{
    return Row(nullptr, name, "", A::Function, nullptr, 0, handler);
}

std::vector<T_CircuitMenuItem> BuildRows()
{
    // The names must match those in CIRCUIT_SourceSelectors exactly; a selector renamed in one
    // list loses its partner in the other.
    return {
        Click("Pnl_Spectrum1Source1", AnalyserChannelClick<0>),
        Click("Pnl_Spectrum1Source2", AnalyserChannelClick<1>),
        Click("Pnl_Spectrum1Source3", AnalyserChannelClick<2>),
        Click("Pnl_Spectrum1Source4", AnalyserChannelClick<3>),
        Picker("Pnl_Spectrum2Source", 51, 0),
        Picker("Pnl_ScopeSource1", 52, 0),
        Picker("Pnl_ScopeSource2", 53, 0),
        Click("Pnl_InputMonitorSource", MonitorSourceClick<25, 11>),
        Click("Pnl_OutputMonitorSource", MonitorSourceClick<27, 12>),
        Picker("Pnl_DigiDecSource", 48, 0),
        Picker("Pnl_DigiModDest", 47, 0),
        Picker("Pnl_TrigSrc", 222, 0),
        Picker("Pnl_VoxSrc", 235, 0),
        Click("Pnl_RecorderOrStreamSource", RecorderSourceClick),
        Row(nullptr, "Pnl_CounterSource", "", A::NodePicker, CounterSource, 0, nullptr, F::Nothing, -1,
            "Select primary source for Counter/Timer"),
    };
}

}  // namespace

const std::vector<T_CircuitMenuItem>& CIRCUIT_SourceSelectorRows()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<T_CircuitMenuItem> rows = BuildRows();
    return rows;
}

std::vector<T_SourceSelector> CIRCUIT_SourceSelectors()
{
    std::vector<T_SourceSelector> s;
    // The first channel's FFT mode decides for all four channels whether the caption shows one
    // node or two, joined by a comma.
    const bool complex = UConfig.Analyser[0].Channel[0].ComplexFFT == 2;
    const char* const analyser[] = {"Pnl_Spectrum1Source1", "Pnl_Spectrum1Source2", "Pnl_Spectrum1Source3",
                                    "Pnl_Spectrum1Source4"};
    for (int n = 0; n < 4; ++n) {
        std::string caption = CLI_GetNodeShortName(AnalyserSource(n, false));
        if (complex) caption += std::string(",") + CLI_GetNodeShortName(AnalyserSource(n, true));
        s.push_back({analyser[n], caption, AnalyserChannelState(n, complex)});
    }
    const t_DigM_Settings& digimode = DigiModeSettings[0];
    // From here on -1 is given in place of a state, except for the two scope channels, whose state
    // is worked out.
    s.push_back({"Pnl_Spectrum2Source", CLI_GetNodeShortName(UConfig.Analyser[1].ConnectSpectrumTo), -1});
    s.push_back({"Pnl_CounterSource", CLI_GetNodeShortName(UConfig.Counter.Source[0]), -1});
    s.push_back({"Pnl_TrigSrc", CLI_GetNodeShortName(UConfig.Trigger.TrigSource), -1});
    s.push_back({"Pnl_VoxSrc", CLI_GetNodeShortName(UConfig.VoxSource), -1});
    s.push_back({"Pnl_ScopeSource1", CLI_GetNodeShortName(UConfig.TDScope.Channel[0].ConnectTo), ScopeChannelState(0)});
    s.push_back({"Pnl_ScopeSource2", CLI_GetNodeShortName(UConfig.TDScope.Channel[1].ConnectTo), ScopeChannelState(1)});
    s.push_back({"Pnl_InputMonitorSource", CLI_GetNodeShortName(UConfig.InputMonitorSource), -1});
    s.push_back({"Pnl_OutputMonitorSource", CLI_GetNodeShortName(UConfig.OutputMonitorSource), -1});
    s.push_back({"Pnl_DigiDecSource", CLI_GetNodeShortName(digimode.DemodSource1), -1});
    s.push_back({"Pnl_DigiModDest", CLI_GetNodeShortName(digimode.ModulatorDest1), -1});
    s.push_back({"Pnl_RecorderOrStreamSource", CLI_GetNodeShortName(SOUND_GetRecorderSourceNode()), -1});
    return s;
}

namespace {

// The settings block as this thread sees it while the chain may run: copied as it is, except
// the few fields the generator writes from the sound thread, which are loaded atomically.
const std::vector<uint8_t>& SettingsSnapshot()
{
    // The buffer is reused by each call: the returned reference shows the latest copy, and calls
    // from two threads at once would write over each other.
    static std::vector<uint8_t> copy(sizeof UConfig);
    int32_t* shared[GENERATOR_NUM_CHAIN_WRITTEN];
    GENERATOR_ChainWrittenSettings(shared);
    const auto* base = reinterpret_cast<const uint8_t*>(&UConfig);
    size_t done = 0;
    // The fields must come in ascending address order without overlap, since at - done is unsigned
    // and would wrap. With fields at offsets 100 and 104, bytes 0 .. 99 are copied, the first
    // field is loaded, nothing lies between the two, the second is loaded, and the copy goes on at
    // 108.
    for (int32_t* field : shared) {
        const auto at = static_cast<size_t>(reinterpret_cast<const uint8_t*>(field) - base);
        std::memcpy(copy.data() + done, base + done, at - done);
        // Relaxed order is enough, because each field only has to be read whole; nothing is
        // concluded from one field about another.
        const int32_t value = std::atomic_ref<int32_t>(*field).load(std::memory_order_relaxed);
        std::memcpy(copy.data() + at, &value, sizeof value);
        done = at + sizeof value;
    }
    // Copies what follows the last shared field; without it the end of the block would keep old
    // bytes and changes there would go unnoticed.
    std::memcpy(copy.data() + done, base + done, copy.size() - done);
    return copy;
}

}  // namespace

bool CIRCUIT_SettingsChanged(T_SettingsWatch* watch)
{
    const std::vector<uint8_t>& settings = SettingsSnapshot();
    const int32_t crc = UTL_CRC16(settings.data(), settings.size());
    // Compared besides the CRC so that a scope channel changing its state is reported even when no
    // setting has changed.
    const int32_t scopes = SOUND_GetComponentState(52) + SOUND_GetComponentState(53);
    if (crc == watch->Crc && scopes == watch->ScopeStates) return false;
    // The watch is updated only when a change is reported, so each change gives true once and the
    // next call without a new one gives false.
    watch->Crc = crc;
    watch->ScopeStates = scopes;
    return true;
}
