// Speed of the configuration store: a settings file of about 3,000 keys in 150 sections and
// two filter responses of 131,073 values loaded and saved, the program's own user file with
// every section and the six longest response curves both filters can hold, and the
// number-array text on its own. Targets: at most 50 ms per load or save on one core; at least
// 25 million array values per second each way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/defaults.h"
#include "config/fft_filter_settings.h"
#include "config/user_config.h"
#include "dsp/fft_filter_response.h"
#include "platform/ini_file.h"

namespace {

constexpr int kSections = 150;
constexpr int kKeysPerSection = 20;
constexpr int kResponsePoints = 131073;
// Room for every value of a full response (at most 22 characters and a comma each); the
// 262,144 bytes the saver once used hold only about a quarter of a curve like these.
constexpr int kArrayTextSize = kResponsePoints * 24 + 64;

std::vector<float> FilterResponse(float phase)
{
    std::vector<float> values(kResponsePoints);
    for (int i = 0; i < kResponsePoints; ++i) {
        const int band = i % 4096;
        if (band < 300) {
            values[i] = -1e30f;  // stop band
        } else if (band < 1500) {
            values[i] = 1.0f;  // flat pass band
        } else {
            values[i] = 0.5f + 0.5f * std::sin(static_cast<float>(i) * 0.0007f + phase);
        }
    }
    return values;
}

std::string KeyName(int section, int key)
{
    return "Key" + std::to_string(section) + "_" + std::to_string(key);
}

std::string SectionName(int section)
{
    return "SECTION_" + std::to_string(section);
}

std::string MakeTemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "telvoro-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void RemoveFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A settings file in a temporary folder, made once for all benchmarks.
class SettingsFile {
public:
    SettingsFile()
    {
        dir_ = MakeTemporaryFolder();
        path_ = dir_ + "/SETTINGS.INI";
        responseRe_ = FilterResponse(0.0f);
        responseIm_ = FilterResponse(1.0f);

        CIniFile ini;
        Fill(ini, 0);
        if (!ini.SaveToFile(path_)) std::abort();
    }
    ~SettingsFile() { RemoveFolder(dir_); }

    // Writes every key, as a save does; `round` changes the values.
    void Fill(CIniFile& ini, int round) const
    {
        for (int s = 0; s < kSections; ++s) {
            const std::string section = SectionName(s);
            for (int k = 0; k < kKeysPerSection; ++k) {
                const std::string key = KeyName(s, k);
                switch (k % 3) {
                    case 0:
                        CFG_WriteInteger(ini, section.c_str(), key.c_str(), s * 1000 + k + round);
                        break;
                    case 1:
                        CFG_WriteDouble(ini, section.c_str(), key.c_str(), (s + k + round) * 0.123456789);
                        break;
                    default:
                        CFG_WriteString(ini, section.c_str(), key.c_str(), "some/path/to/a/file.txt");
                        break;
                }
            }
        }
        std::vector<char> text(kArrayTextSize);
        CFG_EncodeFloatArray(responseRe_.data(), kResponsePoints, 6, text.data(), kArrayTextSize);
        CFG_WriteString(ini, "FILTER0", "ResponseRe", text.data());
        CFG_EncodeFloatArray(responseIm_.data(), kResponsePoints, 6, text.data(), kArrayTextSize);
        CFG_WriteString(ini, "FILTER0", "ResponseIm", text.data());
    }

    // Reads every key, as a load does.
    static int64_t ReadAll(const CIniFile& ini, std::vector<float>* curve)
    {
        int64_t sum = 0;
        for (int s = 0; s < kSections; ++s) {
            const std::string section = SectionName(s);
            for (int k = 0; k < kKeysPerSection; ++k) {
                const std::string key = KeyName(s, k);
                if (k % 3 == 0) {
                    sum += ini.ReadInteger(section.c_str(), key.c_str(), 0);
                } else if (k % 3 == 1) {
                    sum += static_cast<int64_t>(CFG_ReadDouble(ini, section.c_str(), key.c_str(), 0));
                } else {
                    sum += static_cast<int64_t>(CFG_ReadString(ini, section.c_str(), key.c_str(), "").size());
                }
            }
        }
        for (const char* key : {"ResponseRe", "ResponseIm"}) {
            const std::string text = CFG_ReadString(ini, "FILTER0", key, "");
            sum += CFG_DecodeFloatArray(text.c_str(), curve->data(), kResponsePoints);
        }
        return sum;
    }

    const std::string& path() const { return path_; }
    const std::vector<float>& response() const { return responseRe_; }

private:
    std::string dir_;
    std::string path_;
    std::vector<float> responseRe_;
    std::vector<float> responseIm_;
};

const SettingsFile& File()
{
    static const SettingsFile file;
    return file;
}

void BM_LoadSettingsFile(benchmark::State& state)
{
    const SettingsFile& file = File();
    std::vector<float> curve(kResponsePoints);
    for (auto _ : state) {
        CIniFile ini;
        if (!ini.LoadFromFile(file.path())) state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(SettingsFile::ReadAll(ini, &curve));
    }
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMillisecond);

void BM_SaveSettingsFile(benchmark::State& state)
{
    const SettingsFile& file = File();
    int round = 0;
    for (auto _ : state) {
        CIniFile ini;
        if (!ini.LoadFromFile(file.path())) state.SkipWithError("cannot read the file");
        file.Fill(ini, ++round);
        if (!ini.SaveToFile(file.path())) state.SkipWithError("cannot write the file");
    }
}
BENCHMARK(BM_SaveSettingsFile)->Unit(benchmark::kMillisecond);

// The store's own procedures on the same file (the sections it knows today, the others kept).
void BM_ConfigLoad(benchmark::State& state)
{
    const SettingsFile& file = File();
    for (auto _ : state) CFG_LoadConfig(file.path().c_str(), 22);
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond);

void BM_ConfigSave(benchmark::State& state)
{
    const SettingsFile& file = File();
    for (auto _ : state) {
        if (CFG_SaveConfig(file.path().c_str(), 22) != 1) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMillisecond);

// The user file as the program writes it at exit: the defaults of every section, and both FFT
// filters with custom curves and the limiter at the largest FFT size, so that each filter
// stores three curves of 131,073 points.
class FullUserFile {
public:
    FullUserFile()
    {
        dir_ = MakeTemporaryFolder();
        path_ = dir_ + "/SETTINGS.INI";
        CFG_LoadDefaults();
        for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
            T_FftFilterConfig& f = UConfig.FftFilters.Filter[n];
            f.FilterFftSize = 262144;
            f.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
            f.FftFilterOptions = CFG_FFTF_LIMITER;
            T_FftFilterResponse& r = FftFilterResponses[n];
            FFTFILT_InitResponse(&r, n, UConfig.FftFilters);
            r.NumPoints = kResponsePoints;
            const std::vector<float> re = FilterResponse(static_cast<float>(n));
            const std::vector<float> im = FilterResponse(static_cast<float>(n) + 0.5f);
            std::copy(re.begin(), re.end(), r.ResponseRe);
            std::copy(im.begin(), im.end(), r.ResponseIm);
            std::copy(re.begin(), re.end(), r.LimiterThrsh);
        }
        if (CFG_SaveConfig(path_.c_str(), 22) != 1) std::abort();
        bytes_ = static_cast<double>(std::filesystem::file_size(path_));
    }
    ~FullUserFile() { RemoveFolder(dir_); }

    const std::string& path() const { return path_; }
    double bytes() const { return bytes_; }

private:
    std::string dir_;
    std::string path_;
    double bytes_ = 0;
};

const FullUserFile& UserFile()
{
    static const FullUserFile file;
    return file;
}

void BM_FullUserFileLoad(benchmark::State& state)
{
    const FullUserFile& file = UserFile();
    for (auto _ : state) CFG_LoadConfig(file.path().c_str(), 22);
    state.counters["file_MB"] = file.bytes() / 1e6;
}
BENCHMARK(BM_FullUserFileLoad)->Unit(benchmark::kMillisecond);

void BM_FullUserFileSave(benchmark::State& state)
{
    const FullUserFile& file = UserFile();
    for (auto _ : state) {
        if (CFG_SaveConfig(file.path().c_str(), 22) != 1) state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = file.bytes() / 1e6;
}
BENCHMARK(BM_FullUserFileSave)->Unit(benchmark::kMillisecond);

void BM_EncodeFloatArray(benchmark::State& state)
{
    const std::vector<float>& values = File().response();
    std::vector<char> text(kArrayTextSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CFG_EncodeFloatArray(values.data(), kResponsePoints, 6, text.data(), kArrayTextSize));
    }
    state.SetItemsProcessed(state.iterations() * kResponsePoints);
}
BENCHMARK(BM_EncodeFloatArray);

void BM_DecodeFloatArray(benchmark::State& state)
{
    const std::vector<float>& values = File().response();
    std::vector<char> text(kArrayTextSize);
    CFG_EncodeFloatArray(values.data(), kResponsePoints, 6, text.data(), kArrayTextSize);
    std::vector<float> decoded(kResponsePoints);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CFG_DecodeFloatArray(text.data(), decoded.data(), kResponsePoints));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kResponsePoints);
}
BENCHMARK(BM_DecodeFloatArray);

}  // namespace
