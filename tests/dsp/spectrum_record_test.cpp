// The spectrum record: shapes and initial values of new records, validation, copies of every
// type, the bin readers and the limit on error reports.
#include "dsp/spectrum_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/spectrum_test_support.h"
#include "support/test_support.h"
#include "util/debug_log.h"
#include "util/memory.h"

namespace spectrum_record_test {

namespace {

using display_test::CountContaining;
using display_test::DrainErrorHistory;
using display_test::HoldsStamp;
using display_test::MakeRecord;

// Copies the bytes out rather than casting the pointer, so the offset need not be aligned. It
// counts bytes from the start of the record and must leave four bytes inside the block.
uint32_t WordAt(const T_SPECTRUM* s, int64_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(s) + offset, sizeof word);
    return word;
}

// The error history and the report counter are global, so they outlive a single test. Both are
// cleared before each test. Otherwise reports from an earlier test would be counted here, or would
// use up the allowance of five that AtMostFiveReportsPerRun measures.
class SpectrumRecord : public testing::Test {
  protected:
    void SetUp() override {
        DrainErrorHistory();
        SpectrumErrorReports = 0;
    }
    void TearDown() override { SpectrumErrorReports = 0; }
};

// Each row gives the requested type, components and bins, then what the record must hold. For
// types 1 to 3 the block is 176 + 4 x components x bins bytes: type 2 with 10 bins is raised to 2
// components, so 176 + 80 = 256. Components are cut at 8 (20 becomes 8, giving 176 + 320 = 496)
// and bins at 0x400000. A negative bin count becomes 0, yet the block keeps room for one value:
// 180 bytes.
TEST_F(SpectrumRecord, NewRecordsTakeTheDesignedShape) {
    struct Case {
        int32_t type, comps, bins;
        int32_t wantComps, wantBins, wantBlock;
    };
    const Case cases[] = {
        {1, 0, 10, 1, 10, 216},
        {2, 0, 10, 2, 10, 256},
        {3, 1, 10, 3, 10, 296},
        {1, 20, 10, 8, 10, 496},
        {4, 0, 10, 1, 10, 256},
        {5, 0, 10, 1, 10, 296},
        {0, 0, 10, 1, 10, 216},
        {1, 0, -5, 1, 0, 180},
        {6, 0, 1000, 1, 1000, 1352},
        {6, 3, 0, 3, 0, 1352},
        {1, 0, 5000000, 1, 0x400000, 176 + 4 * 0x400000},
        {9, 0, 3, 1, 3, 188},  // an unknown type is sized like a real one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.comps << "/" << c.bins);
        T_SPECTRUM* s = NewSpectrum(c.type, c.comps, c.bins);
        ASSERT_TRUE(IsValidSpectrum(s));
        EXPECT_EQ(s->iHeaderSize, 168);
        EXPECT_EQ(s->dwMagic, SPECTRUM_MAGIC);
        EXPECT_EQ(s->iDataType, c.type);
        EXPECT_EQ(s->iCompsPerBin, c.wantComps);
        EXPECT_EQ(s->iNrOfBins, c.wantBins);
        EXPECT_EQ(s->iBlockSize, c.wantBlock);
        EXPECT_EQ(GetSpectrumBlockSize(s), c.wantBlock);
        // The magic number stands twice, in the header and in the last four bytes of the block.
        // For the 216-byte record the second copy is at offset 212, so a write past the bins
        // damages it and can be noticed.
        EXPECT_EQ(WordAt(s, s->iBlockSize - 4), SPECTRUM_MAGIC);
        EXPECT_EQ(s->dblBinWidth_Hz, 1.0);
        EXPECT_EQ(s->dblScaleFactor, 0.0);
        // Takes the address of the pointer so that the caller's copy becomes null and cannot be
        // used after the release.
        DeleteSpectrum(&s);
        EXPECT_EQ(s, nullptr);
    }
    T_SPECTRUM* one = NewDefaultSpectrum();
    EXPECT_EQ(one->iDataType, 1);
    EXPECT_EQ(one->iNrOfBins, 1);
    DeleteSpectrum(&one);
}

// Types 4 and 5 need 8 and 12 bytes per bin and component, so type 4 with 2 components and 10 bins
// takes 176 + 160 = 336. A text is 1352 bytes whatever the counts say, and an unknown type such as
// -3 counts as type 1.
TEST_F(SpectrumRecord, BlockSizeRule) {
    EXPECT_EQ(SpectrumBlockSize(1, 0, 0), 180);
    EXPECT_EQ(SpectrumBlockSize(2, 1, 10), 256);  // raised to 2 components
    EXPECT_EQ(SpectrumBlockSize(3, 0, 10), 296);
    EXPECT_EQ(SpectrumBlockSize(4, 2, 10), 336);
    EXPECT_EQ(SpectrumBlockSize(5, 1, 10), 296);
    EXPECT_EQ(SpectrumBlockSize(6, 8, 99999), 1352);
    EXPECT_EQ(SpectrumBlockSize(-3, 0, 10), 216);
    // Damaged header fields must not overflow.
    EXPECT_EQ(SpectrumBlockSize(1, 1000000, 1000000), 176 + int64_t{4000000000000});
    // 12 x (2^31 - 1)^2 is about 5.5e19, more than the 9.2e18 an int64_t can hold, so the result
    // stops at the limit instead of wrapping to a small or negative size.
    EXPECT_EQ(SpectrumBlockSize(5, 0x7FFFFFFF, 0x7FFFFFFF), INT64_MAX);
}

TEST_F(SpectrumRecord, NewRecordsCarryNoLeftoverBytes) {
    // Header fields that NewSpectrum leaves alone and the unused tail of the block must be
    // zero, so that no stale heap contents reach the buffer file.
    for (int round = 0; round < 3; ++round) {
        // Fills a heap block with a pattern and frees it, so that the allocator may hand the same
        // memory to the next record. It is larger than the 576 bytes that record needs.
        void* dirty = UTL_NamedMalloc("dirty", 4096);
        std::memset(dirty, 0xA5, 4096);
        UTL_free(dirty);
        T_SPECTRUM* s = NewSpectrum(1, 0, 100);
        const auto* bytes = reinterpret_cast<const uint8_t*>(s);
        for (int offset : {12, 24, 32, 40, 48, 56, 64, 108, 116, 136, 140, 144, 148, 164}) {
            EXPECT_EQ(WordAt(s, offset), 0u) << offset;
        }
        // 100 floats after the 168-byte header end at offset 568, and the trailing magic starts at
        // 572. The four bytes between belong to no field and are the ones checked here.
        for (int i = 168 + 400; i < s->iBlockSize - 4; ++i) ASSERT_EQ(bytes[i], 0) << i;
        DeleteSpectrum(&s);
    }
}

// Bins of types 1 to 4 start at the very low level -99999, while type 5 starts at 0. The loop
// limits follow the floats per bin: 4 bins make 4, 8 and 12 floats for types 1, 2 and 3, and 12
// for type 5.
TEST_F(SpectrumRecord, InitialBinValuesByType) {
    T_SPECTRUM* real = NewSpectrum(1, 0, 4);
    T_SPECTRUM* complex = NewSpectrum(2, 0, 4);
    T_SPECTRUM* triples = NewSpectrum(3, 0, 4);
    T_SPECTRUM* rdf = NewSpectrum(4, 0, 4);
    T_SPECTRUM* reassigned = NewSpectrum(5, 0, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SpectrumFloats(real)[i], -99999.0f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SpectrumFloats(complex)[i], -99999.0f);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(SpectrumFloats(triples)[i], -99999.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SpectrumRdfBins(rdf)[i].fltLevel, -99999.0f);
        EXPECT_EQ(SpectrumRdfBins(rdf)[i].i16Azimuth, 0);
        EXPECT_EQ(SpectrumRdfBins(rdf)[i].i16Elevation, 0);
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(SpectrumFloats(reassigned)[i], 0.0f);
    for (T_SPECTRUM** s : {&real, &complex, &triples, &rdf, &reassigned}) DeleteSpectrum(s);
}

// Checks the payload by byte offset, which pins its layout as well as its values. The two words at
// 112 and 128 must start at -1, not 0.
TEST_F(SpectrumRecord, TextRecordPayload) {
    T_SPECTRUM* s = NewSpectrum(6, 0, 1);
    const T_SpectrumTextMessage* t = SpectrumTextMessage(s);
    const auto* payload = reinterpret_cast<const uint8_t*>(t);
    int32_t word = 0;
    std::memcpy(&word, payload, 4);
    EXPECT_EQ(word, 1024);
    std::memcpy(&word, payload + 112, 4);
    EXPECT_EQ(word, -1);
    std::memcpy(&word, payload + 128, 4);
    EXPECT_EQ(word, -1);
    double time = 0;
    std::memcpy(&time, payload + 136, 8);
    // 1.6e9 s of Unix time lies in September 2020, so a field left at zero fails here while a time
    // taken from a clock that is set right passes.
    EXPECT_GT(time, 1.6e9);
    EXPECT_EQ(t->szText[0], '\0');
    EXPECT_EQ(GetSpectrumMaxBins(s), 1);
    DeleteSpectrum(&s);
}

// Damages one field at a time and repairs it before the next, so each refusal has a single cause.
// An invalid record reports 0 for both its bin limit and its block size.
TEST_F(SpectrumRecord, ValidityChecks) {
    T_SPECTRUM* s = NewSpectrum(2, 0, 16);
    EXPECT_TRUE(IsValidSpectrum(s));
    EXPECT_FALSE(IsValidSpectrum(nullptr));
    s->iHeaderSize = 88;
    EXPECT_FALSE(IsValidSpectrum(s));
    s->iHeaderSize = 168;
    s->dwMagic = 0;
    EXPECT_FALSE(IsValidSpectrum(s));
    EXPECT_EQ(GetSpectrumMaxBins(s), 0);
    s->dwMagic = SPECTRUM_MAGIC;
    // 16 complex bins make a block of 176 + 128 = 304 bytes. 17 would need 312, so the count
    // contradicts the block size.
    s->iNrOfBins = 17;  // more bins than the block holds
    EXPECT_FALSE(IsValidSpectrum(s));
    EXPECT_EQ(GetSpectrumBlockSize(s), 0);
    s->iNrOfBins = 16;
    // The record must be whole again before it is deleted, as DeleteSpectrum logs an inconsistent
    // one.
    EXPECT_TRUE(IsValidSpectrum(s));
    DeleteSpectrum(&s);
    DeleteSpectrum(&s);  // null is ignored
    DeleteSpectrum(nullptr);
}

TEST_F(SpectrumRecord, OverwrittenTrailingMagicIsLoggedOncePerCheck) {
    test_support::TempDir dir;
    const std::string log = dir.file("debug.txt");
    // The log file is started in a child process, so the test program's own logging stays as it
    // was. Only the exit code and the file come back.
    const int rc = test_support::RunInChild([&] {
        UTL_StartLogFile(log.c_str());
        T_SPECTRUM* s = NewSpectrum(1, 0, 8);
        // Clears just the trailing magic, bytes 204 to 207 of this 208-byte block. The header
        // stays intact, so nothing else can make the check fail.
        std::memset(reinterpret_cast<uint8_t*>(s) + s->iBlockSize - 4, 0, 4);
        const bool first = IsValidSpectrum(s);
        const bool second = IsValidSpectrum(s);
        DeleteSpectrum(&s);
        return (!first && !second) ? 0 : 1;
    });
    ASSERT_EQ(rc, 0);
    const std::string text = test_support::ReadFile(log);
    int panics = 0;
    // Resumes one character behind each match, otherwise the same line would be found forever.
    for (size_t p = 0; (p = text.find("PANIC: Someone destroyed a T_SPECTRUM structure in memory !",
                                      p)) != std::string::npos;
         ++p)
        ++panics;
    // One line for each of the two explicit checks. DeleteSpectrum also notices the damage but
    // writes its own message, so it does not raise this count.
    EXPECT_EQ(panics, 2);
    EXPECT_NE(text.find("PANIC: Tried to delete an inconsistent T_SPECTRUM structure in memory !"),
              std::string::npos);
}

// Types 0 and 11 are allocated like real records, yet their bin limit is 0 because the type is
// unknown.
TEST_F(SpectrumRecord, MaxBinsByType) {
    struct Case {
        int32_t type, bins, want;
    };
    const Case cases[] = {{1, 100, 100}, {2, 100, 100}, {3, 100, 100}, {4, 100, 100},
                          {5, 100, 100}, {6, 1, 1},     {0, 100, 0},   {11, 100, 0}};
    for (const Case& c : cases) {
        T_SPECTRUM* s = NewSpectrum(c.type, 0, c.bins);
        EXPECT_EQ(GetSpectrumMaxBins(s), c.want) << c.type;
        DeleteSpectrum(&s);
    }
    T_SPECTRUM* wide = NewSpectrum(1, 8, 10);  // 8 components make room for 80 single floats
    EXPECT_EQ(GetSpectrumMaxBins(wide), 80);
    DeleteSpectrum(&wide);
}

TEST_F(SpectrumRecord, CopiesEveryTypeWhole) {
    for (int32_t type = 1; type <= 6; ++type) {
        SCOPED_TRACE(type);
        T_SPECTRUM* source = MakeRecord(type, 37, 500 + type);
        source->i64Index = 77;
        // Marks the header word at offset 12, which tells a copy of the whole header from a copy
        // of selected fields.
        std::memset(source->Reserved12, 0x11, 4);
        // Same shape: copied in place.
        T_SPECTRUM* same = NewSpectrum(type, 0, 37);
        // CopySpectrum may replace the record behind the pointer. With equal shapes it must not,
        // so the address is kept for comparison.
        T_SPECTRUM* const sameBefore = same;
        ASSERT_TRUE(CopySpectrum(source, &same));
        EXPECT_EQ(same, sameBefore);
        EXPECT_TRUE(HoldsStamp(same, type, 37, 500 + type, 77));
        // A text travels with its whole header; other types leave the word at 12 alone.
        EXPECT_EQ(same->Reserved12[0], type == 6 ? 0x11 : 0);
        // Another shape: the destination is replaced.
        T_SPECTRUM* other = NewSpectrum(type == 1 ? 2 : 1, 0, 5);
        ASSERT_TRUE(CopySpectrum(source, &other));
        EXPECT_TRUE(HoldsStamp(other, type, 37, 500 + type, 77));
        EXPECT_EQ(other->iBlockSize, source->iBlockSize);
        DeleteSpectrum(&source);
        DeleteSpectrum(&same);
        DeleteSpectrum(&other);
    }
}

TEST_F(SpectrumRecord, TextCopyKeepsTheDestinationsBlockSize) {
    // A text in a larger block (a real record turned into a text) copied into a plain text
    // record: the destination's block size must keep describing its own allocation.
    T_SPECTRUM* big = NewSpectrum(1, 0, 1000);
    // Retypes a block of 176 + 4000 = 4176 bytes, which has ample room for a text. The payload
    // still holds the bins' starting values, so it has to be initialised before use.
    big->iDataType = 6;
    InitTextMessageRecord(SpectrumTextMessage(big));
    std::strcpy(SpectrumTextMessage(big)->szText, "hello");
    ASSERT_TRUE(IsValidSpectrum(big));
    T_SPECTRUM* text = NewSpectrum(6, 0, 1000);
    ASSERT_TRUE(CopySpectrum(big, &text));
    // Had 4176 been copied over, the trailing magic would be looked for at offset 4172, far behind
    // the end of this 1352-byte block.
    EXPECT_EQ(text->iBlockSize, 1352);
    EXPECT_STREQ(SpectrumTextMessage(text)->szText, "hello");
    EXPECT_TRUE(IsValidSpectrum(text));
    DeleteSpectrum(&big);
    DeleteSpectrum(&text);
}

TEST_F(SpectrumRecord, CopyFailures) {
    T_SPECTRUM* source = MakeRecord(1, 8, 1);
    T_SPECTRUM* dest = NewSpectrum(1, 0, 8);
    EXPECT_FALSE(CopySpectrum(source, nullptr));
    T_SPECTRUM* self = source;
    // Copying a record onto itself succeeds and leaves it usable, as the following steps go on
    // with the same source.
    EXPECT_TRUE(CopySpectrum(source, &self));
    source->dwMagic = 1;
    EXPECT_FALSE(CopySpectrum(source, &dest));
    source->dwMagic = SPECTRUM_MAGIC;
    dest->iHeaderSize = 0;
    EXPECT_FALSE(CopySpectrum(source, &dest));
    T_SPECTRUM* none = nullptr;
    EXPECT_FALSE(CopySpectrum(source, &none));
    const std::vector<std::string> reports = DrainErrorHistory();
    EXPECT_EQ(CountContaining(reports, "CopySpectrum() : source invalid !"), 1);
    // Three calls had an unusable destination, but only two of them are reported; the remaining
    // one is refused silently.
    EXPECT_EQ(CountContaining(reports, "CopySpectrum() : destination invalid !"), 2);
    dest->iHeaderSize = 168;
    DeleteSpectrum(&source);
    DeleteSpectrum(&dest);
}

TEST_F(SpectrumRecord, CopyWhoseResultCannotBeValidFails) {
    // A valid source with more bins than a new record may have: the replacement cannot hold
    // it, and the copy must say so instead of reporting success.
    const int32_t bins = SPECTRUM_MAX_BINS + 1;
    const int64_t size = SpectrumBlockSize(1, 1, bins);
    // Built by hand because NewSpectrum would cut the bin count. The 64-bit elements give the
    // alignment the record needs and start at zero, and the added element covers the rounding of
    // size / 8. The vector owns this memory, so DeleteSpectrum must not be called on source.
    std::vector<uint64_t> storage(static_cast<size_t>(size / 8 + 1));
    auto* source = reinterpret_cast<T_SPECTRUM*>(storage.data());
    source->iHeaderSize = 168;
    source->dwMagic = SPECTRUM_MAGIC;
    source->iBlockSize = static_cast<int32_t>(size);
    source->iDataType = 1;
    source->iCompsPerBin = 1;
    source->iNrOfBins = bins;
    const uint32_t magic = SPECTRUM_MAGIC;
    std::memcpy(reinterpret_cast<uint8_t*>(source) + size - 4, &magic, 4);
    ASSERT_TRUE(IsValidSpectrum(source));
    T_SPECTRUM* dest = NewSpectrum(1, 0, 4);
    EXPECT_FALSE(CopySpectrum(source, &dest));
    EXPECT_EQ(CountContaining(DrainErrorHistory(), "CopySpectrum() : result invalid !"), 1);
    DeleteSpectrum(&dest);
}

TEST_F(SpectrumRecord, AtMostFiveReportsPerRun) {
    T_SPECTRUM* bad = NewSpectrum(1, 0, 4);
    bad->dwMagic = 0;
    T_SPECTRUM* dest = NewSpectrum(1, 0, 4);
    // The sixth copy is refused like the others but adds no report: the limit silences the
    // message, not the failure.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(CopySpectrum(bad, &dest));
    EXPECT_EQ(CountContaining(DrainErrorHistory(), "CopySpectrum() : source invalid !"), 5);
    bad->dwMagic = SPECTRUM_MAGIC;
    DeleteSpectrum(&bad);
    DeleteSpectrum(&dest);
}

TEST_F(SpectrumRecord, BinReaders) {
    T_SPECTRUM* real = NewSpectrum(1, 0, 3);
    float* f = SpectrumFloats(real);
    f[0] = 0.0f;
    f[1] = 10.0f;
    f[2] = 2.0f;
    // The logarithm of 0 would be minus infinity; the reader returns a floor of -200 dB instead.
    EXPECT_EQ(GetSpectrumBinDB(real, 0), -200.0);  // unit 0, value 0
    real->iScaleUnit = 4;
    EXPECT_DOUBLE_EQ(GetSpectrumBinDB(real, 1), 10.0);
    real->iScaleUnit = 9;
    EXPECT_DOUBLE_EQ(GetSpectrumBinDB(real, 1), 10.0);  // stored value itself
    real->iScaleUnit = 1;
    // Unit 1 is converted as an amplitude, 20 x log10(10) = 20 dB, where unit 4 gave 10 x
    // log10(10) = 10 dB for the same value.
    EXPECT_DOUBLE_EQ(GetSpectrumBinDB(real, 1), 20.0);
    // Power of a real bin: value x scale factor (0 as NewSpectrum leaves it).
    real->iScaleUnit = 3;
    EXPECT_EQ(GetSpectrumBinPower(real, 2), 0.0);
    real->iScaleUnit = 8;
    // Here value x scale factor is a level in dB: 2 x 0 = 0 dB, which is a power of 1. With the
    // factor at 1, the next check turns 10 dB into 10.
    EXPECT_DOUBLE_EQ(GetSpectrumBinPower(real, 2), 1.0);
    real->dblScaleFactor = 1.0;
    EXPECT_NEAR(GetSpectrumBinPower(real, 1), 10.0, 1e-8);  // 10 dB
    real->iScaleUnit = 2;
    // Unit 2 squares the value, 2 x 2 = 4, while unit 5 takes it as a power already.
    EXPECT_DOUBLE_EQ(GetSpectrumBinPower(real, 2), 4.0);
    real->iScaleUnit = 5;
    EXPECT_DOUBLE_EQ(GetSpectrumBinPower(real, 2), 2.0);
    EXPECT_EQ(GetSpectrumBinMagnitude(real, 3), 0.0);  // outside
    EXPECT_EQ(GetSpectrumBinMagnitude(real, -1), 0.0);
    EXPECT_EQ(GetSpectrumBinDB(nullptr, 0), 0.0);

    T_SPECTRUM* complex = NewSpectrum(2, 0, 1);
    SpectrumFloats(complex)[0] = 3.0f;
    SpectrumFloats(complex)[1] = 4.0f;
    complex->iScaleUnit = 9;  // the unit does not change complex powers
    EXPECT_DOUBLE_EQ(GetSpectrumBinMagnitude(complex, 0), 5.0);
    EXPECT_DOUBLE_EQ(GetSpectrumBinPower(complex, 0), 25.0);

    T_SPECTRUM* triples = NewSpectrum(3, 0, 1);
    std::copy_n(std::vector<float>{2.0f, 3.0f, 6.0f}.data(), 3, SpectrumFloats(triples));
    EXPECT_DOUBLE_EQ(GetSpectrumBinMagnitude(triples, 0), 7.0);
    EXPECT_DOUBLE_EQ(GetSpectrumBinPower(triples, 0), 49.0);

    T_SPECTRUM* rdf = NewSpectrum(4, 0, 2);
    SpectrumRdfBins(rdf)[1].fltLevel = -30.0f;
    rdf->iScaleUnit = 9;
    EXPECT_DOUBLE_EQ(GetSpectrumBinMagnitude(rdf, 1), -30.0);
    // 10^(-30 / 10) = 0.001, although this record's scale factor is still 0: for unit 9 the factor
    // plays no part.
    EXPECT_NEAR(GetSpectrumBinPower(rdf, 1), 1e-3, 1e-12);

    T_SPECTRUM* reassigned = NewSpectrum(5, 0, 2);
    // Type 5 has three floats per bin, so index 3 is the first float of bin 1, the one the
    // magnitude comes from.
    SpectrumFloats(reassigned)[3] = 0.5f;
    EXPECT_DOUBLE_EQ(GetSpectrumBinMagnitude(reassigned, 1), 0.5);

    T_SPECTRUM* text = NewSpectrum(6, 0, 1);
    text->iScaleUnit = 9;
    EXPECT_EQ(GetSpectrumBinMagnitude(text, 0), 0.0);
    // Unit 9 would turn a level of 0 dB into a power of 1. A text has no bins to read, so the
    // result must be 0.
    EXPECT_EQ(GetSpectrumBinPower(text, 0), 0.0);

    real->dwMagic = 0;
    EXPECT_EQ(GetSpectrumBinMagnitude(real, 1), 0.0);
    real->dwMagic = SPECTRUM_MAGIC;
    // A damaged bin count must not lead the readers beyond the block.
    real->iNrOfBins = 1000;
    EXPECT_EQ(GetSpectrumBinMagnitude(real, 999), 0.0);
    real->iNrOfBins = 3;
    for (T_SPECTRUM** s : {&real, &complex, &triples, &rdf, &reassigned, &text}) DeleteSpectrum(s);
}

TEST_F(SpectrumRecord, ClampBinRange) {
    T_SPECTRUM* s = NewSpectrum(1, 0, 10);
    struct Case {
        int32_t i1, i2, want1, want2;
    };
    // Reversed and one-sided ranges, too, stay inside the record.
    const Case cases[] = {{-5, 20, 0, 9}, {3, 4, 3, 4},   {7, 2, 2, 7},
                          {12, -3, 0, 9}, {20, 30, 9, 9}, {-8, -2, 0, 0}};
    // Limits both ends to 0 to 9 and puts them in ascending order. {12, -3} becomes 9 and 0, then
    // 0 and 9; a range wholly outside, such as {20, 30}, shrinks to the nearest bin.
    for (const Case& c : cases) {
        int32_t a = c.i1, b = c.i2;
        EXPECT_TRUE(ClampSpectrumBinRange(s, &a, &b));
        EXPECT_EQ(a, c.want1);
        EXPECT_EQ(b, c.want2);
    }
    s->dwMagic = 0;
    int32_t a = 3, b = 4;
    // For an invalid record both ends are overwritten with 0, so the old range does not survive a
    // refusal.
    EXPECT_FALSE(ClampSpectrumBinRange(s, &a, &b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    s->dwMagic = SPECTRUM_MAGIC;
    DeleteSpectrum(&s);
}

}  // namespace

}  // namespace spectrum_record_test
