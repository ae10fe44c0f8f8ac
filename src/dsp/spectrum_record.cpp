// The spectrum record: creation, validation, copying and reading of single bins.
#include "dsp/spectrum_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/time_base.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

std::atomic<int32_t> SpectrumErrorReports{0};

namespace {

constexpr int kMaxErrorReports = 5;

int32_t MinimumComponents(int32_t dataType) {
    if (dataType == SPECTRUM_TYPE_TRIPLES) return 3;
    if (dataType == SPECTRUM_TYPE_COMPLEX) return 2;
    return 1;
}

// Bytes of one component unit in the size rule.
int64_t UnitBytes(int32_t dataType) {
    if (dataType == SPECTRUM_TYPE_RDF) return 8;
    if (dataType == SPECTRUM_TYPE_REASSIGNED) return 12;
    return 4;
}

// Bytes of one bin as the bin readers see it (the minimum component count), 0 for types
// without bins.
int32_t BinStride(int32_t dataType) {
    switch (dataType) {
        case SPECTRUM_TYPE_REAL:
            return 4;
        case SPECTRUM_TYPE_COMPLEX:
            return 8;
        case SPECTRUM_TYPE_TRIPLES:
            return 12;
        case SPECTRUM_TYPE_RDF:
            return 8;
        case SPECTRUM_TYPE_REASSIGNED:
            return 12;
        default:
            return 0;
    }
}

bool HasMagicAndHeader(const T_SPECTRUM* spectrum) {
    return spectrum != nullptr && spectrum->dwMagic == SPECTRUM_MAGIC &&
           spectrum->iHeaderSize == SPECTRUM_HEADER_SIZE;
}

uint32_t TrailingMagic(const T_SPECTRUM* spectrum) {
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(spectrum) + spectrum->iBlockSize - 4,
                sizeof word);
    return word;
}

void WriteTrailingMagic(T_SPECTRUM* spectrum) {
    const uint32_t word = SPECTRUM_MAGIC;
    std::memcpy(reinterpret_cast<uint8_t*>(spectrum) + spectrum->iBlockSize - 4, &word,
                sizeof word);
}

// Bytes of bin data that a record of this shape carries (what CopySpectrum moves).
int64_t DataBytes(int32_t dataType, int32_t components, int32_t bins) {
    if (dataType < SPECTRUM_TYPE_REAL || dataType > SPECTRUM_TYPE_REASSIGNED) return 0;
    return static_cast<int64_t>(std::max(components, 0)) * std::max(bins, 0) * UnitBytes(dataType);
}

void InitialiseBins(T_SPECTRUM* spectrum) {
    const int64_t units = static_cast<int64_t>(spectrum->iCompsPerBin) * spectrum->iNrOfBins;
    switch (spectrum->iDataType) {
        case SPECTRUM_TYPE_REAL:
        case SPECTRUM_TYPE_COMPLEX:
        case SPECTRUM_TYPE_TRIPLES:
            std::fill_n(SpectrumFloats(spectrum), units, SPECTRUM_NO_VALUE);
            break;
        case SPECTRUM_TYPE_RDF:
            std::fill_n(SpectrumRdfBins(spectrum), units, T_RdfBin{SPECTRUM_NO_VALUE, 0, 0});
            break;
        case SPECTRUM_TYPE_TEXT:
            InitTextMessageRecord(SpectrumTextMessage(spectrum));
            break;
        default:  // reassigned bins start at 0.0, which the cleared block holds already
            break;
    }
}

// True when the record holds the bin (inside its bin count and its block).
bool HoldsBin(const T_SPECTRUM* spectrum, int32_t bin) {
    if (!HasMagicAndHeader(spectrum)) return false;
    if (bin < 0 || bin >= spectrum->iNrOfBins) return false;
    const int64_t stride = BinStride(spectrum->iDataType);
    return stride > 0 && SPECTRUM_HEADER_SIZE + (bin + 1) * stride <= spectrum->iBlockSize - 4;
}

}  // namespace

void ReportSpectrumError(const char* text) {
    int32_t reported = SpectrumErrorReports.load();
    do {
        if (reported >= kMaxErrorReports) return;
    } while (!SpectrumErrorReports.compare_exchange_weak(reported, reported + 1));
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "%s", text);
}

int64_t SpectrumBlockSize(int32_t dataType, int32_t components, int32_t bins) {
    if (dataType == SPECTRUM_TYPE_TEXT) return SPECTRUM_TEXT_BLOCK_SIZE;
    const int64_t comps = std::max(components, MinimumComponents(dataType));
    const int64_t n = std::max(bins, 1);
    // Damaged fields may ask for more than any block can be; that answer must not wrap.
    const int64_t units = comps * n;
    if (units > (std::numeric_limits<int64_t>::max() - SPECTRUM_BLOCK_OVERHEAD) / 12) {
        return std::numeric_limits<int64_t>::max();
    }
    return SPECTRUM_BLOCK_OVERHEAD + units * UnitBytes(dataType);
}

T_SPECTRUM* NewSpectrum(int32_t dataType, int32_t components, int32_t bins) {
    bins = std::clamp(bins, 0, SPECTRUM_MAX_BINS);
    components =
        std::min(std::max(components, MinimumComponents(dataType)), SPECTRUM_MAX_COMPONENTS);
    const int64_t size = SpectrumBlockSize(dataType, components, bins);
    auto* spectrum =
        static_cast<T_SPECTRUM*>(UTL_NamedMalloc("Spectrum", static_cast<int32_t>(size)));
    if (spectrum != nullptr) {
        // Cleared whole, so that no leftover heap bytes reach the buffer file.
        std::memset(spectrum, 0, static_cast<size_t>(size));
        spectrum->iHeaderSize = SPECTRUM_HEADER_SIZE;
        spectrum->dwMagic = SPECTRUM_MAGIC;
        spectrum->iBlockSize = static_cast<int32_t>(size);
        spectrum->dblBinWidth_Hz = 1.0;
        spectrum->iNrOfBins = bins;
        spectrum->iCompsPerBin = components;
        spectrum->iDataType = dataType;
        InitialiseBins(spectrum);
        WriteTrailingMagic(spectrum);
    }
    if (!IsValidSpectrum(spectrum)) ReportSpectrumError("NewSpectrum() : result invalid !");
    return spectrum;
}

T_SPECTRUM* NewDefaultSpectrum() {
    return NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
}

void DeleteSpectrum(T_SPECTRUM** spectrum) {
    if (spectrum == nullptr || *spectrum == nullptr) return;
    T_SPECTRUM* record = *spectrum;
    // The trailing word is only looked for where a sound header says the block ends.
    const bool consistent =
        record->dwMagic == SPECTRUM_MAGIC &&
        record->iBlockSize >=
            SpectrumBlockSize(record->iDataType, record->iCompsPerBin, record->iNrOfBins) &&
        TrailingMagic(record) == SPECTRUM_MAGIC;
    if (!consistent) {
        UTL_WriteLog("PANIC: Tried to delete an inconsistent T_SPECTRUM structure in memory !");
    }
    UTL_free(record);
    *spectrum = nullptr;
}

bool IsValidSpectrum(const T_SPECTRUM* spectrum) {
    if (!HasMagicAndHeader(spectrum)) return false;
    if (spectrum->iBlockSize <
        SpectrumBlockSize(spectrum->iDataType, spectrum->iCompsPerBin, spectrum->iNrOfBins)) {
        return false;
    }
    if (TrailingMagic(spectrum) != SPECTRUM_MAGIC) {
        UTL_WriteLog("PANIC: Someone destroyed a T_SPECTRUM structure in memory !");
        return false;
    }
    return true;
}

int32_t GetSpectrumBlockSize(const T_SPECTRUM* spectrum) {
    return IsValidSpectrum(spectrum) ? spectrum->iBlockSize : 0;
}

int32_t GetSpectrumMaxBins(const T_SPECTRUM* spectrum) {
    if (!HasMagicAndHeader(spectrum)) return 0;
    int32_t bytesPerBin = 0;
    switch (spectrum->iDataType) {
        case SPECTRUM_TYPE_REAL:
            bytesPerBin = 4;
            break;
        case SPECTRUM_TYPE_COMPLEX:
        case SPECTRUM_TYPE_RDF:
            bytesPerBin = 8;
            break;
        case SPECTRUM_TYPE_TRIPLES:
        case SPECTRUM_TYPE_REASSIGNED:
            bytesPerBin = 12;
            break;
        case SPECTRUM_TYPE_TEXT:
            bytesPerBin = SPECTRUM_TEXT_PAYLOAD_SIZE;
            break;
        default:
            return 0;
    }
    const int32_t room = std::max(spectrum->iBlockSize - SPECTRUM_BLOCK_OVERHEAD, 0);
    return std::min(room / bytesPerBin, SPECTRUM_MAX_BINS);
}

bool CopySpectrum(const T_SPECTRUM* source, T_SPECTRUM** destination) {
    if (destination == nullptr) return false;
    if (source == *destination) return true;
    if (!IsValidSpectrum(source)) {
        ReportSpectrumError("CopySpectrum() : source invalid !");
        return false;
    }
    if (!IsValidSpectrum(*destination)) {
        ReportSpectrumError("CopySpectrum() : destination invalid !");
        return false;
    }
    T_SPECTRUM* dest = *destination;
    if (dest->iDataType != source->iDataType || dest->iNrOfBins != source->iNrOfBins ||
        dest->iCompsPerBin != source->iCompsPerBin) {
        DeleteSpectrum(destination);
        *destination = NewSpectrum(source->iDataType, source->iCompsPerBin, source->iNrOfBins);
        dest = *destination;
        if (!IsValidSpectrum(dest)) return false;
    }
    const int64_t needed =
        SpectrumBlockSize(source->iDataType, source->iCompsPerBin, source->iNrOfBins);
    if (dest->iBlockSize < needed) {  // a source shape larger than any new record can be
        ReportSpectrumError("CopySpectrum() : result invalid !");
        return false;
    }
    const auto* from = reinterpret_cast<const uint8_t*>(source);
    auto* to = reinterpret_cast<uint8_t*>(dest);
    if (source->iDataType == SPECTRUM_TYPE_TEXT) {
        // The whole header travels with a text, except the block size: the destination keeps
        // describing its own allocation.
        const int32_t ownBlockSize = dest->iBlockSize;
        std::memcpy(to, from, SPECTRUM_HEADER_SIZE + SPECTRUM_TEXT_PAYLOAD_SIZE);
        dest->iBlockSize = ownBlockSize;
        dest->iDataType = SPECTRUM_TYPE_TEXT;
    } else {
        std::memcpy(to + 16, from + 16, SPECTRUM_HEADER_SIZE - 16);
        const int64_t bytes = DataBytes(source->iDataType, source->iCompsPerBin, source->iNrOfBins);
        if (bytes > 0) {
            std::memcpy(to + SPECTRUM_HEADER_SIZE, from + SPECTRUM_HEADER_SIZE,
                        static_cast<size_t>(bytes));
        }
    }
    if (!IsValidSpectrum(dest)) {
        ReportSpectrumError("CopySpectrum() : result invalid !");
        return false;
    }
    return true;
}

double GetSpectrumBinMagnitude(const T_SPECTRUM* spectrum, int32_t bin) {
    if (!HoldsBin(spectrum, bin)) return 0.0;
    const float* f = SpectrumFloats(spectrum);
    switch (spectrum->iDataType) {
        case SPECTRUM_TYPE_REAL:
            return f[bin];
        case SPECTRUM_TYPE_COMPLEX: {
            const double re = f[2 * bin], im = f[2 * bin + 1];
            return std::sqrt(re * re + im * im);
        }
        case SPECTRUM_TYPE_TRIPLES: {
            const double x = f[3 * bin], y = f[3 * bin + 1], z = f[3 * bin + 2];
            return std::sqrt(x * x + y * y + z * z);
        }
        case SPECTRUM_TYPE_RDF:
            return SpectrumRdfBins(spectrum)[bin].fltLevel;
        case SPECTRUM_TYPE_REASSIGNED:
            return f[3 * bin];
        default:
            return 0.0;
    }
}

double GetSpectrumBinPower(const T_SPECTRUM* spectrum, int32_t bin) {
    if (!HoldsBin(spectrum, bin)) return 0.0;
    const float* f = SpectrumFloats(spectrum);
    double v = 0.0;
    switch (spectrum->iDataType) {
        case SPECTRUM_TYPE_COMPLEX: {
            const double re = f[2 * bin], im = f[2 * bin + 1];
            return re * re + im * im;
        }
        case SPECTRUM_TYPE_TRIPLES: {
            const double x = f[3 * bin], y = f[3 * bin + 1], z = f[3 * bin + 2];
            return x * x + y * y + z * z;
        }
        case SPECTRUM_TYPE_REAL:
            v = f[bin] * spectrum->dblScaleFactor;
            break;
        case SPECTRUM_TYPE_RDF:
            v = SpectrumRdfBins(spectrum)[bin].fltLevel;
            break;
        case SPECTRUM_TYPE_REASSIGNED:
            v = f[3 * bin];
            break;
        default:
            return 0.0;
    }
    const int32_t unit = spectrum->iScaleUnit;
    if (UTL_IsDecibelUnit(unit)) return std::exp(v * 0.2302585093);
    if (unit >= 1 && unit <= 3) return v * v;
    return v;
}

double GetSpectrumBinDB(const T_SPECTRUM* spectrum, int32_t bin) {
    if (spectrum == nullptr) return 0.0;
    const double m = GetSpectrumBinMagnitude(spectrum, bin);
    const int32_t unit = spectrum->iScaleUnit;
    if (UTL_IsDecibelUnit(unit)) return m;
    if (m <= 0.0) return -200.0;
    return (unit == 4 || unit == 5) ? 10.0 * std::log10(m) : 20.0 * std::log10(m);
}

bool ClampSpectrumBinRange(const T_SPECTRUM* spectrum, int32_t* first, int32_t* last) {
    if (first == nullptr || last == nullptr) return false;
    if (!IsValidSpectrum(spectrum)) {
        *first = *last = 0;
        return false;
    }
    // Ordered first, then both ends kept inside the record: limiting only the lower end from
    // below and the upper end from above would let a reversed or one-sided range reach
    // outside the bins.
    if (*last < *first) std::swap(*first, *last);
    const int32_t lastBin = std::max(spectrum->iNrOfBins - 1, 0);
    *first = std::clamp(*first, 0, lastBin);
    *last = std::clamp(*last, 0, lastBin);
    return true;
}

void InitTextMessageRecord(T_SpectrumTextMessage* payload) {
    if (payload == nullptr) return;
    std::memset(payload, 0, sizeof *payload);
    payload->iTextCapacity = SPECTRUM_TEXT_CAPACITY;
    payload->iTextColor = -1;
    payload->iRotation = -1;
    payload->dblUnixTime = TIM_GetCurrentUnixTime();
}
