// The 3-D history's bars. The rows of one column lie a whole picture line apart, so that a
// tall bar copied downwards touched another memory page with every pixel; a few neighbouring
// columns copied row by row share a page, and so the bars are copied in groups of columns,
// four rows of four columns at a time where the processor has the instructions for it.
#include "display/spectrum_history_bars.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

// Columns copied row by row together: sixteen bytes of a picture line.
constexpr int kGroup = 4;
// Groups that go down the picture together: a cache line of each picture line.
constexpr int kMaxQuads = 4;
// Zero words either side of the strip's colours: how far the feet of a group's bars may lie
// apart for it to be copied four rows at a time.
constexpr int kPad = 64;

std::atomic<bool> MaskedStoresWanted{true};

#if defined(__SSE2__)
// Four neighbouring columns drawn together.
struct Quad {
    qsizetype offset[kGroup];  // row y of column c reads colours from offset[c] + y
    __m128i from, to;
    int first, end;  // rows of any of its bars
    int all, none;   // rows all four bars have: all <= y < none
};

// Rows y .. y + 3 of the quad's four columns: four rows of each column are one load, turned
// into four rows of the quad.
inline void TurnFourRows(const uint32_t* colours, const Quad& g, int y, __m128i rows[4])
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + g.offset[0] + y));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + g.offset[1] + y));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + g.offset[2] + y));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + g.offset[3] + y));
    const __m128i ab01 = _mm_unpacklo_epi32(a, b), cd01 = _mm_unpacklo_epi32(c, d);
    const __m128i ab23 = _mm_unpackhi_epi32(a, b), cd23 = _mm_unpackhi_epi32(c, d);
    rows[0] = _mm_unpacklo_epi64(ab01, cd01);
    rows[1] = _mm_unpackhi_epi64(ab01, cd01);
    rows[2] = _mm_unpacklo_epi64(ab23, cd23);
    rows[3] = _mm_unpackhi_epi64(ab23, cd23);
}
#endif

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor can store the pixels of a row that lie inside their bars and leave the
// others alone, the rows where the bars of a quad begin and end need no read of the history's
// pixels and no blend: these are about a third of the rows of a noisy spectrum.
bool HaveMaskedStores()
{
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return have;
}

// The rows from y, four at a time, while four remain before end; returns the first row left.
__attribute__((target("avx512f,avx512vl"))) int DrawRowsMasked(uchar* history, qsizetype stride, int x,
                                                                const uint32_t* colours, const Quad* quad,
                                                                int quads, int y, int end)
{
    for (uchar* line = history + y * stride + x * 4; y + 4 <= end; y += 4, line += 4 * stride) {
        for (int q = 0; q < quads; ++q) {
            const Quad& g = quad[q];
            if (y >= g.end || y + 4 <= g.first) continue;
            __m128i rows[4];
            TurnFourRows(colours, g, y, rows);
            for (int r = 0; r < 4; ++r) {
                const __m128i row = _mm_set1_epi32(y + r);
                const __mmask8 inside = _mm_cmpge_epi32_mask(row, g.from) & _mm_cmplt_epi32_mask(row, g.to);
                _mm_mask_storeu_epi32(line + r * stride + q * kGroup * 4, inside, rows[r]);
            }
        }
    }
    return y;
}
#define TELVORO_HISTORY_MASKED_STORES 1
#endif

}  // namespace

CHistoryBars::CHistoryBars(QImage* history, const QImage& strip, int firstColumn, int columns)
    : history_(history->bits()),
      historyStride_(history->bytesPerLine()),
      width_(history->width()),
      height_(history->height()),
      stripHeight_(strip.height()),
      colours_(static_cast<size_t>(strip.height() + 2 * kPad), 0u),
      firstColumn_(firstColumn),
      bars_(static_cast<size_t>(std::max(columns, 0)), Bar{0, 0, 0})
{
    for (int i = 0; i < stripHeight_; ++i) {
        colours_[static_cast<size_t>(kPad + i)] = *reinterpret_cast<const uint32_t*>(strip.constScanLine(i));
    }
}

void CHistoryBars::Add(int x, int foot, int height)
{
    const int column = x - firstColumn_;
    if (x < 0 || x >= width_ || column < 0 || column >= static_cast<int>(bars_.size())) return;
    height = std::min(height, stripHeight_);
    const int from = std::max(foot - height, 0), to = std::min(foot, height_);
    bars_[static_cast<size_t>(column)] = from < to ? Bar{foot, from, to} : Bar{0, 0, 0};
}

// Where the colour of history row y of the bar lies: the strip's lowest row lands just above
// the foot.
qsizetype CHistoryBars::ColourIndex(const Bar& bar, int y) const
{
    return kPad + stripHeight_ - bar.foot + y;
}

// Rows from..to of kGroup neighbouring columns from x, row by row, each pixel where its
// column's bar has it.
void CHistoryBars::DrawPartRows(int x, const Bar* bars, int from, int to) const
{
    for (int y = from; y < to; ++y) {
        auto* target = reinterpret_cast<uint32_t*>(history_ + y * historyStride_ + x * 4);
        for (int c = 0; c < kGroup; ++c) {
            if (y >= bars[c].from && y < bars[c].to) target[c] = colours_[static_cast<size_t>(ColourIndex(bars[c], y))];
        }
    }
}

// Rows first..end of `quads` groups of four neighbouring columns from x, four rows at a time:
// four rows of each column are one load, turned into four rows of its group; rows beside a
// bar keep the history's pixels. The groups go down together, so that each picture line is
// met once for all of them. False when the columns cannot be drawn so: no such instructions,
// columns outside the picture, or feet too far apart for the zero words.
bool CHistoryBars::DrawFourRowsAtATime(int x, const Bar* bars, int quads, int first, int end) const
{
#if defined(__SSE2__)
    static_assert(kGroup == 4, "one 4 x 4 turn per four rows");
    const int columns = quads * kGroup;
    if (x < 0 || x + columns > width_) return false;  // rows are written whole
    int lowest = height_, highest = 0;
    for (int c = 0; c < columns; ++c) {
        if (bars[c].from == bars[c].to) continue;
        lowest = std::min(lowest, bars[c].foot);
        highest = std::max(highest, bars[c].foot);
    }
    if (highest - lowest > kPad) return false;
    Quad quad[kMaxQuads];
    for (int q = 0; q < quads; ++q) {
        const Bar* b = bars + q * kGroup;
        Quad& g = quad[q];
        g.first = height_;
        g.end = 0;
        g.all = 0;
        g.none = height_;
        for (int c = 0; c < kGroup; ++c) {
            const bool empty = b[c].from == b[c].to;
            // Empty columns read the start of the colours, and are masked out.
            g.offset[c] = empty ? -static_cast<qsizetype>(first) : ColourIndex(b[c], 0);
            if (!empty) {
                g.first = std::min(g.first, b[c].from);
                g.end = std::max(g.end, b[c].to);
            }
            g.all = std::max(g.all, b[c].from);
            g.none = std::min(g.none, b[c].to);
        }
        g.from = _mm_setr_epi32(b[0].from, b[1].from, b[2].from, b[3].from);
        g.to = _mm_setr_epi32(b[0].to, b[1].to, b[2].to, b[3].to);
    }
    const uint32_t* colours = colours_.data();
    int y = first;
#if defined(TELVORO_HISTORY_MASKED_STORES)
    if (MaskedStoresWanted.load(std::memory_order_relaxed) && HaveMaskedStores()) {
        y = DrawRowsMasked(history_, historyStride_, x, colours, quad, quads, y, end);
    }
#endif
    for (uchar* line = history_ + y * historyStride_ + x * 4; y + 4 <= end; y += 4, line += 4 * historyStride_) {
        for (int q = 0; q < quads; ++q) {
            const Quad& g = quad[q];
            if (y >= g.end || y + 4 <= g.first) continue;
            __m128i rows[4];
            TurnFourRows(colours, g, y, rows);
            const bool whole = y >= g.all && y + 4 <= g.none;
            for (int r = 0; r < 4; ++r) {
                auto* target = reinterpret_cast<__m128i*>(line + r * historyStride_ + q * kGroup * 4);
                if (whole) {
                    _mm_storeu_si128(target, rows[r]);
                    continue;
                }
                const __m128i row = _mm_set1_epi32(y + r);
                const __m128i inside = _mm_andnot_si128(_mm_cmplt_epi32(row, g.from), _mm_cmplt_epi32(row, g.to));
                const __m128i old = _mm_loadu_si128(target);
                _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(inside, rows[r]), _mm_andnot_si128(inside, old)));
            }
        }
    }
    for (int q = 0; q < quads; ++q) DrawPartRows(x + q * kGroup, bars + q * kGroup, y, end);
    return true;
#else
    (void)x;
    (void)bars;
    (void)quads;
    (void)first;
    (void)end;
    return false;
#endif
}

// `quads` groups of four neighbouring columns from x.
void CHistoryBars::DrawQuads(int x, const Bar* bars, int quads) const
{
    int first = height_, end = 0;  // the rows of any of the bars
    for (int c = 0; c < quads * kGroup; ++c) {
        if (bars[c].from == bars[c].to) continue;
        first = std::min(first, bars[c].from);
        end = std::max(end, bars[c].to);
    }
    if (first >= end || DrawFourRowsAtATime(x, bars, quads, first, end)) return;
    for (int q = 0; q < quads; ++q) DrawPartRows(x + q * kGroup, bars + q * kGroup, first, end);
}

void CHistoryBars::Draw() const
{
    const int columns = static_cast<int>(bars_.size());
    int c = 0;
    for (; c + kMaxQuads * kGroup <= columns; c += kMaxQuads * kGroup) {
        DrawQuads(firstColumn_ + c, &bars_[static_cast<size_t>(c)], kMaxQuads);
    }
    const int quads = (columns - c) / kGroup;
    if (quads > 0) DrawQuads(firstColumn_ + c, &bars_[static_cast<size_t>(c)], quads);
    c += quads * kGroup;
    for (; c < columns; ++c) {
        const Bar& bar = bars_[static_cast<size_t>(c)];
        auto* target = history_ + (firstColumn_ + c) * 4;
        for (int y = bar.from; y < bar.to; ++y) {
            *reinterpret_cast<uint32_t*>(target + y * historyStride_) = colours_[static_cast<size_t>(ColourIndex(bar, y))];
        }
    }
}

void CHistoryBars::UseMaskedStores(bool use)
{
    MaskedStoresWanted.store(use, std::memory_order_relaxed);
}
