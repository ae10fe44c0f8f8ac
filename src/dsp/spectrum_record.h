// The spectrum record: one contiguous block (a 168-byte header, the bin data, a trailing
// magic word) in which every spectrum of the program travels. Records are stored byte for
// byte in the spectrum buffer and its file, so the header and the text-message payload are a
// file format: little-endian, offsets fixed, checked by static_assert.
//
// A record belongs to whoever holds its pointer; the functions here keep no state except the
// shared limit on error reports.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SPECTRUM_MAGIC = 0x31415926;
inline constexpr int32_t SPECTRUM_HEADER_SIZE = 168;
// Header, trailing magic and the four unused bytes before it.
inline constexpr int32_t SPECTRUM_BLOCK_OVERHEAD = 176;
inline constexpr int32_t SPECTRUM_MAX_BINS = 0x400000;
inline constexpr int32_t SPECTRUM_MAX_COMPONENTS = 8;

// Data types (iDataType).
inline constexpr int32_t SPECTRUM_TYPE_UNUSED = 0;
inline constexpr int32_t SPECTRUM_TYPE_REAL = 1;        // "float_array": f32 per bin
inline constexpr int32_t SPECTRUM_TYPE_COMPLEX = 2;     // "complex_array": f32 re, f32 im
inline constexpr int32_t SPECTRUM_TYPE_TRIPLES = 3;     // "triple_array": f32 x, y, z
inline constexpr int32_t SPECTRUM_TYPE_RDF = 4;         // "rdf_spectrum": T_RdfBin
inline constexpr int32_t SPECTRUM_TYPE_REASSIGNED = 5;  // "reassigned_spectrum": 3 x f32
inline constexpr int32_t SPECTRUM_TYPE_TEXT = 6;        // "text_message": T_SpectrumTextMessage

// Value that NewSpectrum writes into the bins of real, complex, triple and rdf records.
inline constexpr float SPECTRUM_NO_VALUE = -99999.0f;

inline constexpr int32_t SPECTRUM_TEXT_PAYLOAD_SIZE = 1176;
inline constexpr int32_t SPECTRUM_TEXT_BLOCK_SIZE = 1352;  // header + payload + 8
inline constexpr int32_t SPECTRUM_TEXT_CAPACITY = 1024;    // usable text bytes
inline constexpr int32_t SPECTRUM_TEXT_ALL_SECTIONS = 8;

struct T_SPECTRUM {
    int32_t iHeaderSize;      //   0  always 168
    uint32_t dwMagic;         //   4  SPECTRUM_MAGIC
    int32_t iBlockSize;       //   8  header + data + trailing magic, bytes
    uint8_t Reserved12[4];    //  12  not copied, not interpreted
    double dblUnixTime;       //  16  time of the spectrum, Unix seconds (UTC)
    double dblLatDeg;         //  24  GPS latitude; -999.999999 = no position
    double dblLonDeg;         //  32  GPS longitude
    double dblMASL;           //  40  metres above sea level
    double dblVel_kmh;        //  48  speed, km/h
    uint8_t Reserved56[8];    //  56  zero from the analysers
    uint64_t i64Index;        //  64  position in the spectrum history
    double dblBinWidth_Hz;    //  72
    double dblFreqOffset_Hz;  //  80  frequency of bin 0
    double dblVfoFreq_Hz;     //  88  radio frequency in effect, 0 = none
    int32_t iNrOfBins;        //  96
    int32_t iCompsPerBin;     // 100
    int32_t iDataType;        // 104  SPECTRUM_TYPE_...
    int32_t iFftSize;         // 108
    int32_t iScaleUnit;       // 112  unit code (util/units.h)
    uint8_t Reserved116[4];   // 116
    double dblScaleFactor;    // 120  a real bin's power is taken of value x factor
    double dblScaleOffset;    // 128  stored, not applied here
    int32_t iAvrgCount;       // 136  FFTs averaged into this spectrum
    int32_t iWindowFunc;      // 140
    int32_t iChannel;         // 144  analyser channel 0..3
    float fltInputMin1;       // 148  input range of analyser channel 1, fraction of full scale
    float fltInputMax1;       // 152
    float fltInputMin2;       // 156  the same for channel 2
    float fltInputMax2;       // 160
    uint8_t Reserved164[4];   // 164
    // The bin data follow at offset 168.
};

static_assert(sizeof(T_SPECTRUM) == SPECTRUM_HEADER_SIZE);
static_assert(offsetof(T_SPECTRUM, iHeaderSize) == 0);
static_assert(offsetof(T_SPECTRUM, dwMagic) == 4);
static_assert(offsetof(T_SPECTRUM, iBlockSize) == 8);
static_assert(offsetof(T_SPECTRUM, Reserved12) == 12);
static_assert(offsetof(T_SPECTRUM, dblUnixTime) == 16);
static_assert(offsetof(T_SPECTRUM, dblLatDeg) == 24);
static_assert(offsetof(T_SPECTRUM, dblLonDeg) == 32);
static_assert(offsetof(T_SPECTRUM, dblMASL) == 40);
static_assert(offsetof(T_SPECTRUM, dblVel_kmh) == 48);
static_assert(offsetof(T_SPECTRUM, Reserved56) == 56);
static_assert(offsetof(T_SPECTRUM, i64Index) == 64);
static_assert(offsetof(T_SPECTRUM, dblBinWidth_Hz) == 72);
static_assert(offsetof(T_SPECTRUM, dblFreqOffset_Hz) == 80);
static_assert(offsetof(T_SPECTRUM, dblVfoFreq_Hz) == 88);
static_assert(offsetof(T_SPECTRUM, iNrOfBins) == 96);
static_assert(offsetof(T_SPECTRUM, iCompsPerBin) == 100);
static_assert(offsetof(T_SPECTRUM, iDataType) == 104);
static_assert(offsetof(T_SPECTRUM, iFftSize) == 108);
static_assert(offsetof(T_SPECTRUM, iScaleUnit) == 112);
static_assert(offsetof(T_SPECTRUM, Reserved116) == 116);
static_assert(offsetof(T_SPECTRUM, dblScaleFactor) == 120);
static_assert(offsetof(T_SPECTRUM, dblScaleOffset) == 128);
static_assert(offsetof(T_SPECTRUM, iAvrgCount) == 136);
static_assert(offsetof(T_SPECTRUM, iWindowFunc) == 140);
static_assert(offsetof(T_SPECTRUM, iChannel) == 144);
static_assert(offsetof(T_SPECTRUM, fltInputMin1) == 148);
static_assert(offsetof(T_SPECTRUM, fltInputMax1) == 152);
static_assert(offsetof(T_SPECTRUM, fltInputMin2) == 156);
static_assert(offsetof(T_SPECTRUM, fltInputMax2) == 160);
static_assert(offsetof(T_SPECTRUM, Reserved164) == 164);

// One bin of a direction-finding spectrum (type 4).
struct T_RdfBin {
    float fltLevel;
    int16_t i16Azimuth;    // 0.1 degree, 0..3599
    int16_t i16Elevation;  // 0.1 degree
};
static_assert(sizeof(T_RdfBin) == 8);
static_assert(offsetof(T_RdfBin, i16Azimuth) == 4);
static_assert(offsetof(T_RdfBin, i16Elevation) == 6);

// The payload of a text-message record (type 6): one text drawn into the waterfall.
struct T_SpectrumTextMessage {
    int32_t iTextCapacity;    //    0  usable text size, 1024
    uint8_t Reserved4[12];    //    4
    double dblFrequency;      //   16  display frequency at which the text is drawn, Hz
    uint8_t Reserved24[32];   //   24
    int32_t iSection;         //   56  display section 0..3, SPECTRUM_TEXT_ALL_SECTIONS = all
    uint8_t Reserved60[4];    //   60
    char szFontName[40];      //   64  empty = the waterfall label font
    uint8_t Reserved104[4];   //  104
    int32_t iFontSize;        //  108  0 = the waterfall label font size
    int32_t iTextColor;       //  112  -1 = the waterfall label colour
    int32_t iFontAttributes;  //  116  bit 0 bold, bit 1 italic, bit 2 underline
    uint8_t Reserved120[8];   //  120
    int32_t iRotation;        //  128  degrees; -1 = by the frequency axis
    uint8_t Reserved132[4];   //  132
    double dblUnixTime;       //  136  time of the waterfall line that carries the text
    char szText[1032];        //  144  NUL-terminated, at most 1023 characters
};
static_assert(sizeof(T_SpectrumTextMessage) == SPECTRUM_TEXT_PAYLOAD_SIZE);
static_assert(offsetof(T_SpectrumTextMessage, dblFrequency) == 16);
static_assert(offsetof(T_SpectrumTextMessage, iSection) == 56);
static_assert(offsetof(T_SpectrumTextMessage, szFontName) == 64);
static_assert(offsetof(T_SpectrumTextMessage, iFontSize) == 108);
static_assert(offsetof(T_SpectrumTextMessage, iTextColor) == 112);
static_assert(offsetof(T_SpectrumTextMessage, iFontAttributes) == 116);
static_assert(offsetof(T_SpectrumTextMessage, iRotation) == 128);
static_assert(offsetof(T_SpectrumTextMessage, dblUnixTime) == 136);
static_assert(offsetof(T_SpectrumTextMessage, szText) == 144);

// Reports of broken records that reached the error history in this run; at five the reports
// stop. Shared by the record functions and the spectrum buffer's file reads.
extern std::atomic<int32_t> SpectrumErrorReports;

// Enters the text into the error history (level 20) unless five reports were made already.
void ReportSpectrumError(const char* text);

// Block size for a type, component and bin count: components are raised to the type's
// minimum and bins to at least 1. 64-bit because it is also applied to header fields that
// may be damaged.
int64_t SpectrumBlockSize(int32_t dataType, int32_t components, int32_t bins);

// A new record, zero-filled, with the designed header defaults and bin values, or null.
// Bins are clamped to 0..SPECTRUM_MAX_BINS, components raised to the type's minimum and
// limited to 8. The block is tracked under the name "Spectrum".
T_SPECTRUM* NewSpectrum(int32_t dataType, int32_t components, int32_t bins);
T_SPECTRUM* NewDefaultSpectrum();  // one real bin

// Frees the record and nulls the caller's pointer; null is ignored.
void DeleteSpectrum(T_SPECTRUM** spectrum);

// Non-null, magic and header size right, block large enough for the shape, trailing magic
// intact. A block large enough whose trailing magic was overwritten is logged as a PANIC.
bool IsValidSpectrum(const T_SPECTRUM* spectrum);

int32_t GetSpectrumBlockSize(const T_SPECTRUM* spectrum);  // 0 for an invalid record

// Bins the allocated block can hold for the record's type (0 for types 0 and unknown and for a
// record with a wrong magic or header size); never more than SPECTRUM_MAX_BINS.
int32_t GetSpectrumMaxBins(const T_SPECTRUM* spectrum);

// Copies source into *destination, replacing the destination by a new record when type, bin
// or component count differ (the caller's pointer then changes). False when either record
// is invalid, or when the result is not valid.
bool CopySpectrum(const T_SPECTRUM* source, T_SPECTRUM** destination);

// Values of one bin; 0 for a bin outside the record, a record with a wrong magic or header
// size, and for types 0 and 6.
double GetSpectrumBinMagnitude(const T_SPECTRUM* spectrum, int32_t bin);
double GetSpectrumBinPower(const T_SPECTRUM* spectrum, int32_t bin);
double GetSpectrumBinDB(const T_SPECTRUM* spectrum, int32_t bin);

// Orders a bin range and limits both ends to the record's bins; both 0 and false for an
// invalid record.
bool ClampSpectrumBinRange(const T_SPECTRUM* spectrum, int32_t* first, int32_t* last);

// Presets a text-message payload: cleared, text capacity 1024, default colour and rotation,
// the current time.
void InitTextMessageRecord(T_SpectrumTextMessage* payload);

// The data area of a record, viewed by type.
inline float* SpectrumFloats(T_SPECTRUM* spectrum) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(spectrum) + SPECTRUM_HEADER_SIZE);
}
inline const float* SpectrumFloats(const T_SPECTRUM* spectrum) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(spectrum) +
                                          SPECTRUM_HEADER_SIZE);
}
inline T_RdfBin* SpectrumRdfBins(T_SPECTRUM* spectrum) {
    return reinterpret_cast<T_RdfBin*>(reinterpret_cast<uint8_t*>(spectrum) + SPECTRUM_HEADER_SIZE);
}
inline const T_RdfBin* SpectrumRdfBins(const T_SPECTRUM* spectrum) {
    return reinterpret_cast<const T_RdfBin*>(reinterpret_cast<const uint8_t*>(spectrum) +
                                             SPECTRUM_HEADER_SIZE);
}
inline T_SpectrumTextMessage* SpectrumTextMessage(T_SPECTRUM* spectrum) {
    return reinterpret_cast<T_SpectrumTextMessage*>(reinterpret_cast<uint8_t*>(spectrum) +
                                                    SPECTRUM_HEADER_SIZE);
}
