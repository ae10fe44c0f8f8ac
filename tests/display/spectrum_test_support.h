// Helpers for the spectrum tests: records whose header fields and bins all follow from a
// stamp, so that a record read back can be checked against the one written, and the
// draining of the error history.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/spectrum_record.h"
#include "util/error_history.h"

namespace display_test {

inline float StampValue(uint64_t stamp, int32_t i) {
    return static_cast<float>(static_cast<double>(stamp % 100000) * 8.0 + i * 0.25 - 1000.0);
}

inline double StampTime(uint64_t stamp) {
    return 1700000000.0 + static_cast<double>(stamp) * 0.5;
}

// Fills header fields and bins from the stamp (the bins by the record's type).
inline void FillRecord(T_SPECTRUM* s, uint64_t stamp, int32_t channel = 0) {
    s->dblUnixTime = StampTime(stamp);
    s->dblLatDeg = 52.5 + static_cast<double>(stamp) * 1e-6;
    s->dblLonDeg = 13.25;
    s->dblMASL = 34.0;
    s->dblVel_kmh = 1.5;
    s->dblBinWidth_Hz = 2.9296875;
    s->dblFreqOffset_Hz = 100.0 + static_cast<double>(stamp);
    s->dblVfoFreq_Hz = 7.05e6;
    s->iFftSize = 2048;
    s->iScaleUnit = 9;
    s->dblScaleFactor = 1.0;
    s->dblScaleOffset = -3.5;
    s->iAvrgCount = 4;
    s->iWindowFunc = 2;
    s->iChannel = channel;
    s->fltInputMin1 = -0.5f;
    s->fltInputMax1 = 0.75f;
    const int32_t bins = s->iNrOfBins;
    float* f = SpectrumFloats(s);
    switch (s->iDataType) {
        case SPECTRUM_TYPE_REAL:
            for (int32_t i = 0; i < bins; ++i) f[i] = StampValue(stamp, i);
            break;
        case SPECTRUM_TYPE_COMPLEX:
            for (int32_t i = 0; i < 2 * bins; ++i) f[i] = StampValue(stamp, i);
            break;
        case SPECTRUM_TYPE_TRIPLES:
        case SPECTRUM_TYPE_REASSIGNED:
            for (int32_t i = 0; i < 3 * bins; ++i) f[i] = StampValue(stamp, i);
            break;
        case SPECTRUM_TYPE_RDF:
            for (int32_t i = 0; i < bins; ++i) {
                SpectrumRdfBins(s)[i] =
                    T_RdfBin{StampValue(stamp, i), static_cast<int16_t>((stamp + i) % 3600),
                             static_cast<int16_t>(i % 900)};
            }
            break;
        case SPECTRUM_TYPE_TEXT: {
            T_SpectrumTextMessage* t = SpectrumTextMessage(s);
            t->dblFrequency = 1234.5 + static_cast<double>(stamp);
            t->dblUnixTime = StampTime(stamp);
            t->iSection = 1;
            t->iFontSize = 12;
            std::snprintf(t->szText, sizeof t->szText, "text %llu",
                          static_cast<unsigned long long>(stamp));
            break;
        }
        default:
            break;
    }
}

inline T_SPECTRUM* MakeRecord(int32_t type, int32_t bins, uint64_t stamp, int32_t channel = 0) {
    T_SPECTRUM* s = NewSpectrum(type, 0, bins);
    if (s != nullptr) FillRecord(s, stamp, channel);
    return s;
}

// The bytes of the record that carry its content: header bytes 16..167 (index included) and
// the data of its shape.
inline std::string ContentBytes(const T_SPECTRUM* s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s);
    std::string out(reinterpret_cast<const char*>(bytes) + 16, SPECTRUM_HEADER_SIZE - 16);
    int64_t data =
        SpectrumBlockSize(s->iDataType, s->iCompsPerBin, s->iNrOfBins) - SPECTRUM_BLOCK_OVERHEAD;
    if (s->iDataType == SPECTRUM_TYPE_TEXT) data = SPECTRUM_TEXT_PAYLOAD_SIZE;
    if (s->iNrOfBins == 0 && s->iDataType != SPECTRUM_TYPE_TEXT) data = 0;
    out.append(reinterpret_cast<const char*>(bytes) + SPECTRUM_HEADER_SIZE,
               static_cast<size_t>(data));
    return out;
}

// The record carries the content of `stamp` for its shape (and the given index).
inline testing::AssertionResult HoldsStamp(const T_SPECTRUM* s, int32_t type, int32_t bins,
                                           uint64_t stamp, uint64_t index, int32_t channel = 0) {
    if (!IsValidSpectrum(s)) return testing::AssertionFailure() << "invalid record";
    if (s->i64Index != index) {
        return testing::AssertionFailure() << "index " << s->i64Index << " instead of " << index;
    }
    T_SPECTRUM* expected = MakeRecord(type, bins, stamp, channel);
    expected->i64Index = index;
    const bool same = ContentBytes(s) == ContentBytes(expected);
    DeleteSpectrum(&expected);
    if (!same) return testing::AssertionFailure() << "content differs from stamp " << stamp;
    return testing::AssertionSuccess();
}

inline std::vector<std::string> DrainErrorHistory() {
    std::vector<std::string> texts;
    T_ErrorHistoryEntry entry;
    while (DEBUG_ReadErrorHistory(&entry)) texts.emplace_back(entry.sz511Text);
    return texts;
}

inline int CountContaining(const std::vector<std::string>& texts, const std::string& part) {
    int n = 0;
    for (const std::string& t : texts) n += t.find(part) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace display_test
