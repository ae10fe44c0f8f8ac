// The spectrum buffer's memory side: sizing, appending, the ring wrapping (checked against a
// plain model of the ring), the pointer-list limit, and the searches by index and by time.
#include "display/spectrum_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/spectrum_test_support.h"

namespace spectrum_buffer_test {

namespace {

using display_test::HoldsStamp;
using display_test::MakeRecord;
using display_test::StampTime;

constexpr uint32_t kMiB = 1048576;

// Appends a record of the given type and size whose content stamp is its index.
uint64_t AppendStamped(CSpectrumBuffer& buffer, int32_t type, int32_t bins, int32_t channel = 0) {
    const uint64_t index = buffer.GetLastAppendedIndex() + 1;
    T_SPECTRUM* s = MakeRecord(type, bins, index, channel);
    buffer.AppendSpectrum(s);
    EXPECT_EQ(s->i64Index, index);
    DeleteSpectrum(&s);
    return index;
}

TEST(SpectrumBuffer, InitSizesRingAndPointerList) {
    struct Case {
        uint32_t ringBytes;
        int32_t bins;
        uint32_t wantRing;
        int32_t wantPointers;
    };
    const Case cases[] = {
        {1 * kMiB, 1024, 5 * kMiB, 1228},        // 4,272-byte records
        {1 * kMiB, 1048576, 8388960, 10},        // a 4 MiB record: room for two
        {0x80000000u, 1024, 1024 * kMiB, 4000},  // 2 GiB asked, 1 GiB taken
        {5 * kMiB, 1, 5 * kMiB, 4000},           // records estimated at 256 bytes
        {5 * kMiB, 262100, 5 * kMiB, 10},        // 1 MiB records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ringBytes << " " << c.bins);
        CSpectrumBuffer buffer;
        ASSERT_TRUE(buffer.Init(c.ringBytes, nullptr, SPECTRUM_TYPE_REAL, c.bins, 0, false));
        EXPECT_EQ(buffer.GetRingSize(), c.wantRing);
        EXPECT_EQ(buffer.GetCapacity(), c.wantPointers);
        EXPECT_EQ(buffer.GetCount(), 0);
        EXPECT_EQ(buffer.GetLastAppendedIndex(), ~uint64_t{0});
    }
}

TEST(SpectrumBuffer, AppendsAndReadsBackEveryType) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(0, nullptr, SPECTRUM_TYPE_REAL, 1024, 0, false));
    for (int32_t type = 1; type <= 6; ++type) AppendStamped(buffer, type, 100 + type);
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 5u);
    EXPECT_EQ(buffer.GetLatestSpectrumIndex(), 4u);  // the text does not count as a spectrum
    EXPECT_EQ(buffer.GetCount(), 6);
    T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    for (int32_t type = 1; type <= 6; ++type) {
        const uint64_t index = static_cast<uint64_t>(type - 1);
        ASSERT_TRUE(buffer.GetSpectrumByIndex(index, &out)) << type;
        EXPECT_TRUE(HoldsStamp(out, type, 100 + type, index, index)) << type;
    }
    EXPECT_FALSE(buffer.GetSpectrumByIndex(7, &out));
    EXPECT_FALSE(buffer.GetSpectrumByIndex(~uint64_t{0}, &out));
    DeleteSpectrum(&out);
}

TEST(SpectrumBuffer, RefusesInvalidAndOversizedRecords) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(0, nullptr, SPECTRUM_TYPE_REAL, 16, 0, false));
    T_SPECTRUM* huge = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 2 * 1024 * 1024);  // 8 MiB
    buffer.AppendSpectrum(huge);
    T_SPECTRUM* broken = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 16);
    broken->iHeaderSize = 0;
    buffer.AppendSpectrum(broken);
    buffer.AppendSpectrum(nullptr);
    EXPECT_EQ(buffer.GetLastAppendedIndex(), ~uint64_t{0});
    EXPECT_EQ(buffer.GetCount(), 0);
    DeleteSpectrum(&huge);
    broken->iHeaderSize = 168;
    DeleteSpectrum(&broken);
}

// The ring as designed, kept by a list that is searched whole: every record whose first or
// last byte is overwritten leaves it.
class RingModel {
  public:
    RingModel(uint32_t size, int32_t capacity) : size_(size), capacity_(capacity) {}

    void Append(uint64_t index, uint32_t bytes) {
        const uint32_t step = (bytes + 7) & ~7u;
        if (static_cast<uint64_t>(offset_) + step >= size_) {
            Remove(offset_, size_ - 1);
            offset_ = 0;
        }
        Remove(offset_, offset_ + step - 1);
        entries_.push_back({index, offset_, offset_ + bytes - 1});
        offset_ += step;
        if (static_cast<int32_t>(entries_.size()) > capacity_) entries_.erase(entries_.begin());
    }
    uint64_t Oldest() const { return entries_.front().index; }
    size_t Count() const { return entries_.size(); }

  private:
    struct Entry {
        uint64_t index;
        uint64_t first, last;
    };
    void Remove(uint64_t first, uint64_t last) {
        std::vector<Entry> kept;
        for (const Entry& e : entries_) {
            const bool hit =
                (e.first >= first && e.first <= last) || (e.last >= first && e.last <= last);
            if (!hit) kept.push_back(e);
        }
        entries_ = kept;
    }
    uint32_t size_;
    int32_t capacity_;
    uint32_t offset_ = 0;
    std::vector<Entry> entries_;
};

// Every index from the oldest in memory to the newest reads back whole, the one before the
// oldest is gone, and the buffer keeps exactly the records the model keeps.
void ExpectMemoryMatchesModel(CSpectrumBuffer& buffer, const RingModel& model,
                              const std::vector<int32_t>& binsOf) {
    const uint64_t oldest = buffer.GetOldestIndexInMemory();
    const uint64_t latest = buffer.GetLatestSpectrumIndex();
    ASSERT_EQ(oldest, model.Oldest());
    ASSERT_EQ(latest - oldest + 1, model.Count());
    T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    for (uint64_t i = oldest; i <= latest; ++i) {
        ASSERT_TRUE(buffer.GetSpectrumByIndex(i, &out)) << i;
        ASSERT_TRUE(HoldsStamp(out, SPECTRUM_TYPE_REAL, binsOf[i], i, i)) << i;
    }
    if (oldest > 0) {
        EXPECT_FALSE(buffer.GetSpectrumByIndex(oldest - 1, &out));
    }
    DeleteSpectrum(&out);
}

TEST(SpectrumBuffer, RingWrapsLikeTheModel) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(5 * kMiB, nullptr, SPECTRUM_TYPE_REAL, 2048, 0, false));
    RingModel model(buffer.GetRingSize(), buffer.GetCapacity());
    std::vector<int32_t> binsOf;
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> size(1, 30000);
    for (int n = 0; n < 1500; ++n) {
        const int32_t bins = size(random);
        binsOf.push_back(bins);
        const uint64_t index = AppendStamped(buffer, SPECTRUM_TYPE_REAL, bins);
        model.Append(index, static_cast<uint32_t>(SpectrumBlockSize(1, 1, bins)));
        if (n % 50 == 49) ExpectMemoryMatchesModel(buffer, model, binsOf);
    }
    ExpectMemoryMatchesModel(buffer, model, binsOf);
}

TEST(SpectrumBuffer, LargeRecordOverwritesARunOfSmallOnes) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(5 * kMiB, nullptr, SPECTRUM_TYPE_REAL, 1, 0, false));
    RingModel model(buffer.GetRingSize(), buffer.GetCapacity());
    std::vector<int32_t> binsOf;
    auto append = [&](int32_t bins) {
        binsOf.push_back(bins);
        model.Append(AppendStamped(buffer, SPECTRUM_TYPE_REAL, bins),
                     static_cast<uint32_t>(SpectrumBlockSize(1, 1, bins)));
    };
    for (int i = 0; i < 3000; ++i) append(1000);  // fills and wraps the ring
    for (int i = 0; i < 2000; ++i) append(1);     // a run of small records
    append(500000);                               // 2 MB over many of them
    ExpectMemoryMatchesModel(buffer, model, binsOf);
    append(1);
    ExpectMemoryMatchesModel(buffer, model, binsOf);
}

TEST(SpectrumBuffer, FullPointerListDropsTheOldestEvenWithRoomInTheRing) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(5 * kMiB, nullptr, SPECTRUM_TYPE_REAL, 1, 0, false));
    ASSERT_EQ(buffer.GetCapacity(), 4000);
    for (int i = 0; i < 4001; ++i) AppendStamped(buffer, SPECTRUM_TYPE_REAL, 1);
    T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    EXPECT_FALSE(buffer.GetSpectrumByIndex(0, &out));
    EXPECT_TRUE(buffer.GetSpectrumByIndex(1, &out));
    EXPECT_TRUE(buffer.GetSpectrumByIndex(4000, &out));
    EXPECT_EQ(buffer.GetOldestIndexInMemory(), 1u);
    EXPECT_EQ(buffer.GetCount(), 4000);
    DeleteSpectrum(&out);
}

TEST(SpectrumBuffer, NextSpectrumSkipsTextsAndWaitsForNewOnes) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(0, nullptr, SPECTRUM_TYPE_REAL, 64, 0, false));
    const int32_t types[] = {1, 1, 6, 6, 2, 1};
    for (int32_t type : types) AppendStamped(buffer, type, 64);
    uint64_t i = 0;
    std::vector<uint64_t> seen;
    while (T_SPECTRUM* s = buffer.GetNextSpectrum(&i)) seen.push_back(s->i64Index);
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 4, 5}));
    EXPECT_EQ(i, 6u);
    EXPECT_EQ(buffer.GetNextSpectrum(&i), nullptr);  // latest + 1: nothing new
    EXPECT_EQ(i, 6u);
    AppendStamped(buffer, 1, 64);
    T_SPECTRUM* next = buffer.GetNextSpectrum(&i);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->i64Index, 6u);

    // An index far ahead (the buffer was cleared meanwhile) continues at the latest.
    uint64_t ahead = 1000;
    next = buffer.GetNextSpectrum(&ahead);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->i64Index, 6u);
    EXPECT_EQ(ahead, 7u);

    // Texts at the end leave nothing to return, but the index moves past them.
    AppendStamped(buffer, 6, 1);
    uint64_t atText = 7;
    EXPECT_EQ(buffer.GetNextSpectrum(&atText), nullptr);
}

class TimeSearch : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(buffer_.Init(0, nullptr, SPECTRUM_TYPE_REAL, 32, 0, false));
    }
    void AppendTimes(int n) {
        for (int k = 0; k < n; ++k) {
            T_SPECTRUM* s = MakeRecord(1, 32, static_cast<uint64_t>(k));
            s->dblUnixTime = 1000.0 + k;
            buffer_.AppendSpectrum(s);
            DeleteSpectrum(&s);
        }
    }
    CSpectrumBuffer buffer_;
};

TEST_F(TimeSearch, FindsRecordsInMemory) {
    AppendTimes(1);
    EXPECT_EQ(buffer_.FindSpectrumByTime(1000.0), nullptr);  // one record is not enough
    buffer_.Clear();
    AppendTimes(10);  // indices 0..9 at times 1000..1009
    struct Case {
        double time;
        uint64_t want;
    };
    const Case cases[] = {
        {1005.0, 5},  // exact
        {1005.5, 5},  // between: the earlier one
        {1000.0, 0},
        {995.0, 0},  // before the first: the oldest
        // The search never probes its upper end: a time after the last, and the newest
        // record's own time, give the one before the newest.
        {2000.0, 8},
        {1009.0, 8},
        {1008.0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const T_SPECTRUM* s = buffer_.FindSpectrumByTime(c.time);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->i64Index, c.want);
        EXPECT_EQ(buffer_.FindIndexByTime(c.time), c.want);
    }
}

TEST(SpectrumBuffer, ChannelsOfTheLastThreeSpectra) {
    struct Case {
        int32_t a, b, c, want;
    };
    const Case cases[] = {{0, 1, 0, 2}, {0, 1, 2, 4}, {0, 0, 0, 1}, {1, 1, 3, 2}, {3, 2, 1, 4}};
    for (const Case& c : cases) {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(buffer.Init(0, nullptr, SPECTRUM_TYPE_REAL, 8, 0, false));
        for (int32_t channel : {c.a, c.b, c.c}) AppendStamped(buffer, 1, 8, channel);
        EXPECT_EQ(buffer.GetNumberOfChannels(), c.want) << c.a << c.b << c.c;
    }
}

TEST(SpectrumBuffer, ClearAndInitForgetEverything) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(0, nullptr, SPECTRUM_TYPE_REAL, 8, 0, false));
    for (int i = 0; i < 5; ++i) AppendStamped(buffer, 1, 8);
    ASSERT_TRUE(buffer.Clear());
    T_SPECTRUM* out = NewSpectrum(1, 0, 8);
    EXPECT_FALSE(buffer.GetSpectrumByIndex(3, &out));
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(AppendStamped(buffer, 1, 8), 0u);
    ASSERT_TRUE(buffer.GetSpectrumByIndex(0, &out));
    EXPECT_TRUE(HoldsStamp(out, 1, 8, 0, 0));

    // Init with unchanged sizes: nothing of the old history stays reachable.
    for (int i = 0; i < 3; ++i) AppendStamped(buffer, 1, 8);
    ASSERT_TRUE(buffer.Init(0, nullptr, SPECTRUM_TYPE_REAL, 8, 0, false));
    EXPECT_FALSE(buffer.GetSpectrumByIndex(0, &out));
    uint64_t i = 0;
    EXPECT_EQ(buffer.GetNextSpectrum(&i), nullptr);
    T_SPECTRUM* fresh = MakeRecord(1, 8, 42);
    buffer.AppendSpectrum(fresh);
    EXPECT_EQ(fresh->i64Index, 0u);
    ASSERT_TRUE(buffer.GetSpectrumByIndex(0, &out));
    EXPECT_TRUE(HoldsStamp(out, 1, 8, 42, 0));
    DeleteSpectrum(&fresh);

    ASSERT_TRUE(buffer.FreeAll());
    T_SPECTRUM* late = MakeRecord(1, 8, 7);
    buffer.AppendSpectrum(late);
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_FALSE(buffer.GetSpectrumByIndex(0, &out));
    DeleteSpectrum(&late);
    DeleteSpectrum(&out);
}

}  // namespace

}  // namespace spectrum_buffer_test
