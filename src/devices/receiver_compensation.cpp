// The receivers' FFT ripple-compensation tables: building them from files, applying them.
#include "devices/receiver_compensation.h"

#include "config/input_devices.h"
#include "config/machine_config.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Static storage starts at 0.0, and a table of zeros would blank the spectrum it is applied to.
// The ready flag makes the accessor fill in 1.0 at first use, whether that is a load, a read or an
// application.
double g_perseusTable[RXCOMP_TABLE_SIZE];
bool g_perseusTableReady = false;
double g_sdrIqTable[RXCOMP_TABLE_SIZE];
bool g_sdrIqTableReady = false;

void ResetTable(double* table)
{
    std::fill(table, table + RXCOMP_TABLE_SIZE, 1.0);
}

double* PerseusTable()
{
    if (!g_perseusTableReady) {
        ResetTable(g_perseusTable);
        g_perseusTableReady = true;
    }
    return g_perseusTable;
}

double* SdrIqTable()
{
    if (!g_sdrIqTableReady) {
        ResetTable(g_sdrIqTable);
        g_sdrIqTableReady = true;
    }
    return g_sdrIqTable;
}

// The extension after the last '.', or "" when there is none.
const char* Extension(const char* fileName)
{
    // A dot counts only behind the last slash, so "/cal.d/table" gives "". The result points into
    // fileName and lives no longer than it.
    const char* dot = std::strrchr(fileName, '.');
    const char* slash = std::strrchr(fileName, '/');
    return dot != nullptr && (slash == nullptr || dot > slash) ? dot : "";
}

// DeleteSpectrum wants the address of a pointer, so the deleter passes that of its own copy; this
// lets a unique_ptr own the record.
struct SpectrumDeleter {
    void operator()(T_SPECTRUM* s) const { DeleteSpectrum(&s); }
};

}  // namespace

void RXCOMP_TableFromSpectrum(const T_SPECTRUM* spectrum, double* table)
{
    ResetTable(table);
    if (!IsValidSpectrum(spectrum) || spectrum->iNrOfBins <= 0) return;
    const int32_t n = spectrum->iNrOfBins;
    double peak = GetSpectrumBinDB(spectrum, 0);
    for (int32_t bin = 1; bin < n; ++bin) peak = std::max(peak, GetSpectrumBinDB(spectrum, bin));
    // Entries are spread over the bins by nearest index: with 65536 bins entry e reads bin 8e,
    // with 4 bins entry 8191 works out as 3.9995, rounds to 4 and is held at bin 3.
    for (int32_t e = 0; e < RXCOMP_TABLE_SIZE; ++e) {
        // The last entries round up to bin n: they take the last bin.
        const auto bin = std::min<int64_t>(std::llround(static_cast<double>(e) * n / RXCOMP_TABLE_SIZE), n - 1);
        // A bin 2 dB below the peak gets 10^(2/20) = 1.26; one 10 dB below is held at 3 dB, a
        // factor of 1.41. The peak itself gets 1.0.
        const double d = std::min(peak - GetSpectrumBinDB(spectrum, static_cast<int32_t>(bin)), RXCOMP_MAX_BOOST_DB);
        table[e] = std::pow(10.0, d / 20.0);
    }
}

void RXCOMP_TableFromFcfFile(const char* fileName, double* table)
{
    ResetTable(table);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName, "r"), std::fclose);
    if (!file) return;
    // Lines of at most 80 characters; a longer one goes on as the next line.
    char line[81];
    constexpr int32_t kHalf = RXCOMP_TABLE_SIZE / 2;
    for (int32_t i = 0; i < kHalf && std::fgets(line, sizeof line, file.get()) != nullptr; ++i) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        const double dB = std::strtod(p, nullptr);  // 0 when the line holds no number
        table[kHalf + i] = std::pow(10.0, dB / 20.0);
        table[kHalf - 1 - i] = table[kHalf + i];
    }
}

void RXCOMP_ApplyTable(const double* table, float* bins, int count)
{
    if (count <= 0) return;
    int32_t start = -1;
    for (int i = 0; i < count; ++i) {
        // Each bin averages from the previous bin's last entry up to its own, both included. With
        // 4096 bins, bin 1 gives b = 2 and averages entries 0 to 2, bin 2 averages 2 to 4; with
        // more bins than entries, neighbours share one.
        auto b = static_cast<int32_t>(static_cast<double>(i) / count * RXCOMP_TABLE_SIZE + 0.499);
        // With many bins the rounding passes the end: the last of 65536 gives 8192, one beyond the
        // table.
        b = std::clamp(b, 0, RXCOMP_TABLE_SIZE - 1);
        if (start < 0 || b < start) start = b;
        double sum = 0.0;
        for (int32_t e = start; e <= b; ++e) sum += table[e];
        bins[i] = static_cast<float>(bins[i] * (sum / (b - start + 1)));
        start = b;
    }
}

void PERSEUS_LoadCompensationFile(const char* fileName, T_RefSpectrumLoader loadRef)
{
    double* table = PerseusTable();
    ResetTable(table);
    if (fileName == nullptr) return;
    const char* extension = Extension(fileName);
    if (strcasecmp(extension, ".ref") == 0) {
        if (loadRef == nullptr) return;
        std::unique_ptr<T_SPECTRUM, SpectrumDeleter> holder(NewSpectrum(SPECTRUM_TYPE_REAL, 0, 65536));
        // The loader gets the address of a plain pointer, so the holder gives up ownership for the
        // call and takes back whatever is there afterwards, also when loading failed.
        T_SPECTRUM* spectrum = holder.release();
        const bool loaded = spectrum != nullptr && loadRef(fileName, &spectrum);
        holder.reset(spectrum);  // the loader may have replaced the record
        if (loaded) RXCOMP_TableFromSpectrum(spectrum, table);
    } else if (strcasecmp(extension, ".fcf") == 0) {
        RXCOMP_TableFromFcfFile(fileName, table);
    }
}

void PERSEUS_ApplyCompensation(float* bins, int count)
{
    RXCOMP_ApplyTable(PerseusTable(), bins, count);
}

const double* PERSEUS_CompensationTable()
{
    return PerseusTable();
}

void SDRIQ_LoadCompensationFile(const char* fileName)
{
    double* table = SdrIqTable();
    // Only the null name needs a reset here, since the file reader resets the table itself. The
    // extension is not looked at.
    if (fileName == nullptr) {
        ResetTable(table);
        return;
    }
    RXCOMP_TableFromFcfFile(fileName, table);
}

void SDRIQ_ApplyCompensation(float* bins, int count)
{
    RXCOMP_ApplyTable(SdrIqTable(), bins, count);
}

const double* SDRIQ_CompensationTable()
{
    return SdrIqTable();
}

void ApplyReceiverGainCompensation(float* values, int bins)
{
    const int32_t type = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (type == CFG_INPUT_PERSEUS) {
        PERSEUS_ApplyCompensation(values, bins);
    } else if (type == CFG_INPUT_SDR_IQ) {
        SDRIQ_ApplyCompensation(values, bins);
    }
}
