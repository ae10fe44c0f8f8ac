// The FFT filter's plug-in libraries: loading by dlopen (a ".dll" name of an old settings file is
// tried as ".so" and with a "lib" prefix; relative names are found in the data-files
// directory), the calls into them, and unloading that waits until no call is inside.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dsp/fft_filter.h"
#include "platform/instance_info.h"
#include "platform/library_names.h"
#include "util/debug_log.h"

namespace {

// The names to try for a configured plug-in, relative names from the data-files directory.
std::vector<std::string> CandidatePaths(const char* configured)
{
    return PLAT_LibraryCandidatePaths(configured, APP_DataFilesDirectory());
}

template <typename T>
T Lookup(void* module, const char* name)
{
    return reinterpret_cast<T>(dlsym(module, name));
}

// Holds the filter's blocks off while the plug-in block changes: the sound thread writes the
// block's rate and sizes with every block it filters. The filter is as ready afterwards as
// it was before.
class BlocksHeldOff {
  public:
    explicit BlocksHeldOff(CFftFilter& filter) : filter_(filter) { filter_.Suspend(&wasReady_); }
    ~BlocksHeldOff() { filter_.SetReady(wasReady_); }
    BlocksHeldOff(const BlocksHeldOff&) = delete;
    BlocksHeldOff& operator=(const BlocksHeldOff&) = delete;

  private:
    CFftFilter& filter_;
    int wasReady_ = 0;
};

}  // namespace

int CFftFilter::LoadPlugin(const char* path, uint64_t window)
{
    const BlocksHeldOff heldOff(*this);
    PluginOk.store(0);
    UnloadPlugin();
    std::snprintf(PluginFileName, sizeof PluginFileName, "%s", path != nullptr ? path : "");
    const bool setDefaults = (PluginBlock.Flags & FFP_FLAG_SET_DEFAULTS) != 0;
    for (T_FFP_Param& p : PluginBlock.Params) {
        p.Name[0] = '\0';
        p.Minimum = 0.0;
        p.Maximum = 0.0;
        if (setDefaults) p.Value = 0.0;
    }
    PluginBlock.ParamSetCounter = 0;
    PluginBlock.Reserved4348 = 0;
    UpdatePluginInfo();
    PluginBlock.HostWindow = window;
    PluginBlock.HostInstance = 0;
    PluginBlock.ControlPanel = 0;
    PluginBlock.PluginModule = nullptr;

    if (path == nullptr || path[0] == '\0') return 0;
    void* module = nullptr;
    for (const std::string& candidate : CandidatePaths(path)) {
        module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) break;
    }
    if (module == nullptr) return 0;
    PluginModule = module;
    PluginBlock.PluginModule = module;

    const auto init = Lookup<T_FFP_Init>(module, "FFP_Init");
    const auto exitFn = Lookup<T_FFP_Exit>(module, "FFP_Exit");
    const auto spectrum = Lookup<T_FFP_ProcessSpectrum>(module, "FFP_ProcessSpectrum");
    const auto timeDomain = Lookup<T_FFP_ProcessTimeDomain>(module, "FFP_ProcessTimeDomain");
    const auto timeDomain2 = Lookup<T_FFP_ProcessTimeDomain2>(module, "FFP_ProcessTimeDomain2");
    EpInit.store(init);
    EpExit.store(exitFn);
    if (init != nullptr && exitFn != nullptr &&
        (spectrum != nullptr || timeDomain != nullptr || timeDomain2 != nullptr)) {
        // No other call reaches the library before its FFP_Init has returned.
        const int result = init(&PluginBlock);
        if (result == FFP_INIT_OK) {
            PluginOk.store(1);
        } else if (result == FFP_INIT_VERSION_INCOMPATIBLE) {
            std::snprintf(PluginBlock.MessageText, sizeof PluginBlock.MessageText, "Error: PLUGIN VERSION INCOMPATIBLE !");
        } else {
            std::snprintf(PluginBlock.MessageText, sizeof PluginBlock.MessageText, "Error code %d in FFP_Init()", result);
        }
        PluginBlock.Flags &= ~FFP_FLAG_SET_DEFAULTS;
        EpProcessSpectrum.store(spectrum);
        EpProcessTimeDomain.store(timeDomain);
        EpProcessTimeDomain2.store(timeDomain2);
        EpProcessDisplaySpectrum.store(Lookup<T_FFP_ProcessDisplaySpectrum>(module, "FFP_ProcessDisplaySpectrum"));
        EpOnDrawSpectrum.store(Lookup<T_FFP_OnDrawSpectrum>(module, "FFP_OnDrawSpectrum"));
        EpOnTimer.store(Lookup<T_FFP_OnTimer>(module, "FFP_OnTimer"));
        EpExecCmd.store(Lookup<T_FFP_ExecCmd>(module, "FFP_ExecCmd"));
    } else {
        UnloadPlugin();
        std::snprintf(PluginBlock.MessageText, sizeof PluginBlock.MessageText, "Missing function in filter plugin");
    }
    return PluginOk.load();
}

void CFftFilter::UnloadPlugin()
{
    PluginOk.store(0);
    if (PluginModule == nullptr) return;
    const BlocksHeldOff heldOff(*this);
    const T_FFP_Exit exitFn = EpExit.load();
    // Every call counts itself in before it reads its entry point: once the entry points are
    // cleared and the count is 0, no thread is or can get inside the library.
    EpInit.store(nullptr);
    EpExit.store(nullptr);
    EpProcessSpectrum.store(nullptr);
    EpProcessTimeDomain.store(nullptr);
    EpProcessTimeDomain2.store(nullptr);
    EpProcessDisplaySpectrum.store(nullptr);
    EpOnDrawSpectrum.store(nullptr);
    EpOnTimer.store(nullptr);
    EpExecCmd.store(nullptr);
    while (PluginCalls.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (exitFn != nullptr) exitFn(&PluginBlock);
    if (PluginBlock.ControlPanel != 0) {
        // We cannot destroy a window we know only by an id; it is forgotten.
        if (UTL_IsLogOpen()) UTL_WriteLog("FFT filter plugin didn't destroy its control panel !");
        PluginBlock.ControlPanel = 0;
    }
    dlclose(PluginModule);
    PluginModule = nullptr;
    PluginBlock.PluginModule = nullptr;
    if (UTL_IsLogOpen()) UTL_WriteLog("Unloaded plugin \"%s\" .", PluginFileName);
}

int CFftFilter::IsPluginLoaded() const
{
    return PluginModule != nullptr && EpInit.load() != nullptr ? 1 : 0;
}

void CFftFilter::CallPluginTimeDomain2(int code, const float* a, const float* b, const T_ChunkInfo* chunk)
{
    if (chunk == nullptr) return;
    FftPluginCall call(*this);
    const T_FFP_ProcessTimeDomain2 fn = EpProcessTimeDomain2.load();
    if (fn == nullptr) return;
    PluginBlock.SampleRate = chunk->PrecSamplingRate;
    const double t = static_cast<double>(chunk->UnixTime);
    const double seconds = std::floor(t);
    PluginBlock.BlockTimeSeconds = static_cast<int32_t>(seconds);
    PluginBlock.BlockTimeNanos = static_cast<int32_t>((t - seconds) * 1e9);
    // The chain's arrays are writable; the plug-in may change the samples in place.
    fn(&PluginBlock, code, const_cast<float*>(a), const_cast<float*>(b), chunk->NrOfSamplePoints);
}

int CFftFilter::CallPluginDisplaySpectrum(float* values, int count, int phaseMode, int channel,
                                          double binWidth, double bin0Frequency)
{
    if (PluginModule == nullptr || PluginOk.load() == 0) return 0;
    FftPluginCall call(*this);
    const T_FFP_ProcessDisplaySpectrum fn = EpProcessDisplaySpectrum.load();
    return fn != nullptr ? fn(&PluginBlock, values, count, phaseMode, channel, binWidth, bin0Frequency) : 0;
}

void CFftFilter::CallPluginOnDrawSpectrum(void* drawInfo, int phase)
{
    if (PluginModule == nullptr || PluginOk.load() == 0) return;
    FftPluginCall call(*this);
    if (const T_FFP_OnDrawSpectrum fn = EpOnDrawSpectrum.load()) fn(&PluginBlock, drawInfo, phase);
}

void CFftFilter::CallPluginOnTimer()
{
    if (PluginModule == nullptr || PluginOk.load() == 0) return;
    FftPluginCall call(*this);
    if (const T_FFP_OnTimer fn = EpOnTimer.load()) fn(&PluginBlock);
}

int CFftFilter::CallPluginExecCmd(const char* command, char* reply)
{
    if (PluginModule == nullptr || PluginOk.load() == 0 || command == nullptr || reply == nullptr) return -6;
    FftPluginCall call(*this);
    const T_FFP_ExecCmd fn = EpExecCmd.load();
    if (fn == nullptr) return -6;
    // At most 255 characters reach the plug-in; its reply buffer starts empty.
    char text[256];
    std::snprintf(text, sizeof text, "%s", command);
    reply[0] = '\0';
    return fn(&PluginBlock, text, reply);
}
