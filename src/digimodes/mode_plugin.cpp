// Mode plug-ins of the digimode channels: loading by dlopen, binding the entry points by their
// plain C names, and copying the settings into the parameter block they read.
#include "digimodes/mode_plugin.h"

#include <dlfcn.h>
#include <cstring>
#include <mutex>

#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"
#include "platform/library_names.h"
#include "platform/program_folders.h"

namespace {

// One library handle with the entry points looked up in it. During a load it first holds the new
// set and, after the swap, the channel's old one. The pointers are valid only while their handle
// is open, so all five values travel together.
struct T_PluginEntries {
    void* Handle = nullptr;
    T_DIGM_GetParamString GetParamString = nullptr;
    T_DIGM_SetMode SetMode = nullptr;
    T_DIGM_DecodeAudio DecodeAudio = nullptr;
    T_DIGM_GenerateAudio GenerateAudio = nullptr;
};

template <typename T>
T Lookup(void* handle, const char* name)
{
    // dlsym gives null for a name the library does not export, so an optional entry simply stays
    // null and is tested before each call here.
    return reinterpret_cast<T>(dlsym(handle, name));
}

// Swaps the channel's entry points with those given, under the channel's lock; the caller
// closes what it gets back.
void SwapEntries(t_DigM_Vars& v, T_PluginEntries& entries)
{
    std::swap(v.DllHandle, entries.Handle);
    std::swap(v.DllGetParamString, entries.GetParamString);
    std::swap(v.DllSetMode, entries.SetMode);
    std::swap(v.DllDecodeAudio, entries.DecodeAudio);
    std::swap(v.DllGenerateAudio, entries.GenerateAudio);
}

}  // namespace

std::vector<std::string> DIGIMODE_PluginCandidatePaths(const char* name)
{
    const std::string folder = PLAT_GetProgramDirectory();
    // Without the program's folder a relative name would be looked up in the current folder or
    // on the library path: none is tried then.
    if (folder.empty() && !(name != nullptr && (name[0] == '/' || name[0] == '\\'))) return {};
    return PLAT_LibraryCandidatePaths(name, folder);
}

bool DIGIMODE_LoadModeDLL(int channel, const char* fileName)
{
    if (channel < 0 || channel >= DIGIM_NUM_CHANNELS) return false;
    t_DigM_Vars& v = DigiModeVars[channel];
    T_PluginEntries loaded;
    // The cast matters where char is signed: a name starting with a byte from 0x80 up would
    // otherwise compare below a space and be taken as a request to unload.
    const bool wanted = fileName != nullptr && static_cast<unsigned char>(fileName[0]) >= ' ';
    if (wanted) {
        for (const std::string& candidate : DIGIMODE_PluginCandidatePaths(fileName)) {
            // RTLD_NOW resolves every symbol here, so a library with an unresolved function fails
            // at load and not in the middle of a call. RTLD_LOCAL keeps its names from later
            // libraries, as plug-ins all export the same ones.
            loaded.Handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (loaded.Handle) break;
        }
        if (!loaded.Handle) {
            if (DIGIMODE_Hooks.ShowMessage) DIGIMODE_Hooks.ShowMessage("Couldn't load DLL.");
        } else {
            loaded.SetMode = Lookup<T_DIGM_SetMode>(loaded.Handle, "DIGM_SetMode");
            if (loaded.SetMode) {
                loaded.GetParamString =
                    Lookup<T_DIGM_GetParamString>(loaded.Handle, "DIGM_GetParamString");
                loaded.DecodeAudio = Lookup<T_DIGM_DecodeAudio>(loaded.Handle, "DIGM_DecodeAudio");
                loaded.GenerateAudio =
                    Lookup<T_DIGM_GenerateAudio>(loaded.Handle, "DIGM_GenerateAudio");
            } else {
                // The handle must go back to null as well, because after the swap a non-null
                // handle is what marks the plug-in as usable.
                dlclose(loaded.Handle);
                loaded.Handle = nullptr;
            }
        }
    }
    bool usable = false;
    {
        // DIGIMODE_CallDLLSetMode takes this lock again on the same thread, so the lock has to be
        // one its owner can re-enter.
        std::lock_guard lock(v.Lock);
        v.DllLoaded.store(false);
        // This also runs when nothing was loaded: the empty set then replaces the old plug-in, so
        // a failed load leaves the channel without one.
        SwapEntries(v, loaded);
        if (v.DllHandle) {
            DIGIMODE_ClearSharedRecords(v);
            v.Params.DllState = 0;
            // Raised only once the pointers are in place and the shared records cleared, but
            // before the call below, which skips the plug-in while the flag is down.
            v.DllLoaded.store(true);
            DIGIMODE_CallDLLSetMode(channel, 0);
            usable = true;
        }
    }
    // The sound thread calls into a plug-in only under the lock, so the old one is idle now.
    if (loaded.Handle) dlclose(loaded.Handle);
    return usable;
}

void DIGIMODE_UnloadModeDLL(int channel)
{
    DIGIMODE_LoadModeDLL(channel, nullptr);
}

int DIGIMODE_CallDLLSetMode(int channel, int request)
{
    if (channel < 0 || channel >= DIGIM_NUM_CHANNELS) return 4;
    t_DigM_Vars& v = DigiModeVars[channel];
    const t_DigM_Settings& s = DigiModeSettings[channel];
    // Held through the copy and the plug-in call, so the library cannot be swapped out in between.
    // The parameter block is refreshed even when no plug-in is loaded.
    std::lock_guard lock(v.Lock);
    t_DigM_ModeParams& p = v.Params;
    p.OperMode = s.OperMode;
    p.CodesetNr = s.CodesetNr;
    p.Modulation = s.Modulation;
    p.RxFrequency = DIGIMODE_HookToBaseband(s.fc_rx);
    // The modem buffer carries the same converted receive frequency as the parameter block; change
    // both together.
    v.Modem.RxFrequency = p.RxFrequency;
    p.TxFrequency = DIGIMODE_HookRemoveFreqOffset(s.fc_tx);
    p.FreqShift = s.f_shift;
    p.TxFreqMultiplier = s.tx_freq_multiplier;
    p.SymbolRate = s.symbol_rate;
    p.RevKeying = s.rev_keying;
    p.PulseShaping = s.pulse_shaping;
    p.ShapePercent = s.shape_percent;
    p.OutputLevel = s.output_level;
    p.SquelchThreshold = s.squelch_thrsh;
    p.UseAfc = s.use_afc;
    p.NarrowAfc = s.narrow_afc;
    p.AfcTuneRange = s.afc_tune_range;
    p.Zero132 = 0;
    p.Zero136 = 0.0;
    p.ChrDisplayMode = s.ChrDisplayMode;
    p.BitSyncAlgo = s.BitSyncAlgo;
    std::memcpy(p.RejectedMessages, s.RejectedMessages, sizeof p.RejectedMessages);
    // The copy has a fixed length and may fill the field completely, so the last byte is forced to
    // zero to end the text.
    p.RejectedMessages[sizeof p.RejectedMessages - 1] = '\0';
    if (v.DllLoaded.load() && v.DllSetMode)
        return v.DllSetMode(channel, request, &v.Params, &v.Modem, &v.RxRing, &v.TxRing);
    return 4;
}

const char* DIGIMODE_GetDLLParamString(int channel, int index)
{
    if (channel < 0 || channel >= DIGIM_NUM_CHANNELS) return "-- no DLL --";
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    if (v.DllLoaded.load() && v.DllGetParamString) {
        // A null text from the plug-in falls through to the same placeholder as having no plug-in.
        const char* text = v.DllGetParamString(index);
        if (text) return text;
    }
    return "-- no DLL --";
}
