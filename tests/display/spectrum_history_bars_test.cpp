// The bars of the 3-D history drawn by each set of instructions against the one-pixel-at-a-time
// path, byte for byte, on random bars over a picture of random pixels: bars on slanted axes
// (the feet of neighbours a row or none apart) and with feet far apart, cut off at the top,
// the bottom and the sides of the picture, empty bars, replaced bars and strips taller than
// the picture. The pixels beside the bars must keep their colours.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display/spectrum_history_bars.h"

namespace spectrum_history_bars_test {

namespace {

using Instructions = CHistoryBars::Instructions;

struct BarsCase {
    const char* name;
    int width, height;         // picture
    int stripHeight;
    int firstColumn, columns;  // columns that may hold bars
    int footFrom, footTo;      // feet along the columns, from the first to the last
    int jumps;                 // 1 in `jumps` feet jumps by up to 40 rows; 0 none
    int empty;                 // 1 in `empty` bars is empty; 0 none
};

constexpr BarsCase kCases[] = {
    {"falling_axis", 400, 300, 180, 10, 301, 100, 250, 0, 0},
    {"rising_axis", 400, 300, 180, 3, 290, 260, 115, 0, 0},
    {"feet_far_apart", 400, 300, 180, 0, 400, 80, 280, 5, 0},
    {"empty_bars", 400, 300, 180, 17, 333, 120, 280, 0, 3},
    {"cut_at_the_top_and_bottom", 300, 120, 250, 0, 300, 40, 200, 0, 0},
    {"past_the_left_side", 300, 200, 150, -37, 200, 190, 90, 0, 0},
    {"past_the_right_side", 300, 200, 150, 150, 200, 190, 90, 0, 0},
    {"few_columns", 300, 200, 150, 33, 11, 150, 140, 0, 0},
};

std::ostream& operator<<(std::ostream& os, const BarsCase& c)
{
    return os << c.name;
}

QImage RandomPicture(int width, int height, std::mt19937& random)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return picture;
}

struct AddedBar {
    int x, foot, height;
};

// The bars of the case in the order they are added, a few columns twice.
std::vector<AddedBar> RandomBars(const BarsCase& c, std::mt19937& random)
{
    std::vector<AddedBar> bars;
    std::uniform_int_distribution<int> height(0, c.stripHeight + 20), jump(-40, 40), chance(0, 999);
    const int span = std::max(c.columns - 1, 1);
    for (int u = 0; u < c.columns; ++u) {
        int foot = c.footFrom + (c.footTo - c.footFrom) * u / span;
        if (c.jumps != 0 && chance(random) % c.jumps == 0) foot += jump(random);
        int h = height(random);
        if (c.empty != 0 && chance(random) % c.empty == 0) h = 0;
        bars.push_back({c.firstColumn + u, foot, h});
        if (chance(random) < 20) bars.push_back({c.firstColumn + u, foot + jump(random), height(random)});
    }
    return bars;
}

QImage Drawn(const BarsCase& c, const QImage& picture, const QImage& strip, const std::vector<AddedBar>& added,
             Instructions most)
{
    struct Limit {
        explicit Limit(Instructions m) { CHistoryBars::LimitInstructions(m); }
        ~Limit() { CHistoryBars::LimitInstructions(Instructions::Avx512); }
    } limit(most);
    QImage out = picture.copy();
    CHistoryBars bars(&out, strip, c.firstColumn, c.columns);
    for (const AddedBar& b : added) bars.Add(b.x, b.foot, b.height);
    bars.Draw();
    return out;
}

class HistoryBarsPaths : public ::testing::TestWithParam<BarsCase> {};

TEST_P(HistoryBarsPaths, DrawTheSamePixelsAsOnePixelAtATime)
{
    const BarsCase& c = GetParam();
    std::mt19937 random(53);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QImage picture = RandomPicture(c.width, c.height, random);
        const QImage strip = RandomPicture(1, c.stripHeight, random);
        const std::vector<AddedBar> added = RandomBars(c, random);
        const QImage plain = Drawn(c, picture, strip, added, Instructions::Plain);
        ASSERT_NE(plain, picture) << "the case draws no bar";
        for (const auto& [most, name] : {std::pair{Instructions::Sse2, "sse2"}, std::pair{Instructions::Avx2, "avx2"},
                                         std::pair{Instructions::Avx512, "avx512"}}) {
            const QImage drawn = Drawn(c, picture, strip, added, most);
            ASSERT_EQ(drawn.sizeInBytes(), plain.sizeInBytes());
            EXPECT_EQ(std::memcmp(drawn.constBits(), plain.constBits(), static_cast<size_t>(plain.sizeInBytes())), 0)
                << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bars, HistoryBarsPaths, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BarsCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace spectrum_history_bars_test
