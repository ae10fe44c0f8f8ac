// The 3-D history's bars. The rows of one column lie a whole picture line apart, so that a
// tall bar copied downwards touched another memory page with every pixel; a few neighbouring
// columns copied row by row share a page, and so the bars are copied in groups of columns.
// The feet of neighbouring bars lie at most a few rows apart on the slanted axis, so that one
// row of a group of columns takes its colours from a short run of the strip: where the
// processor can shuffle a register's lanes, a row of the group is one load of that run, one
// shuffle and one store. Otherwise four rows of four columns are turned at a time.
#include "display/spectrum_history_bars.h"

#include <algorithm>
#include <atomic>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

// Columns whose rows are drawn by one register: sixteen of the widest.
constexpr int kWideLanes = 16;

// One row of up to sixteen neighbouring columns: lane c of the row's colours is
// window[y + index[c]], drawn where from[c] <= y < to[c].
struct history_bars::RowGroup {
    int32_t index[kWideLanes];
    int32_t from[kWideLanes];
    int32_t to[kWideLanes];
    const uint32_t* window;
    int first, end;  // rows of any of its bars
    int all, none;   // rows all its bars have: all <= y < none
};

using history_bars::RowGroup;

namespace {

// Columns copied row by row together: sixteen bytes of a picture line.
constexpr int kGroup = 4;
// Groups that go down the picture together: a cache line of each picture line.
constexpr int kMaxQuads = 4;
// Zero words either side of the strip's colours: how far the feet of a group's bars may lie
// apart for it to be copied four rows at a time. A run of the strip read for a row group
// starts at most a group's width before the colours and ends as far after them.
constexpr int kPad = 64;
static_assert(kPad >= kWideLanes);

using Instructions = CHistoryBars::Instructions;

std::atomic<Instructions> MostInstructions{Instructions::Avx512};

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
// Rows first..end of a group of sixteen columns from line (row 0 of its first column); the
// masked store leaves the pixels beside the bars alone without reading them.
__attribute__((target("avx512f"))) void DrawSixteenColumns(uchar* line, qsizetype stride, const RowGroup& g)
{
    const __m512i index = _mm512_loadu_si512(g.index);
    const __m512i from = _mm512_loadu_si512(g.from);
    const __m512i to = _mm512_loadu_si512(g.to);
    __m512i row = _mm512_set1_epi32(g.first);
    const __m512i one = _mm512_set1_epi32(1);
    line += g.first * stride;
    for (int y = g.first; y < g.end; ++y, line += stride, row = _mm512_add_epi32(row, one)) {
        const __mmask16 inside = _mm512_mask_cmplt_epi32_mask(_mm512_cmpge_epi32_mask(row, from), row, to);
        const __m512i run = _mm512_loadu_si512(g.window + y);
        // The zeroing form: the plain one starts from an undefined register, which GCC warns of.
        _mm512_mask_storeu_epi32(line, inside, _mm512_maskz_permutexvar_epi32(inside, index, run));
    }
}

// Rows first..end of a group of eight columns from line; rows that not all bars have blend
// the history's pixels in.
__attribute__((target("avx2"))) void DrawEightColumns(uchar* line, qsizetype stride, const RowGroup& g)
{
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.index));
    const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.from));
    const __m256i to = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.to));
    line += g.first * stride;
    for (int y = g.first; y < g.end; ++y, line += stride) {
        auto* target = reinterpret_cast<__m256i*>(line);
        const __m256i run = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.window + y));
        const __m256i colours = _mm256_permutevar8x32_epi32(run, index);
        if (y >= g.all && y < g.none) {
            _mm256_storeu_si256(target, colours);
            continue;
        }
        const __m256i row = _mm256_set1_epi32(y);
        const __m256i inside = _mm256_andnot_si256(_mm256_cmpgt_epi32(from, row), _mm256_cmpgt_epi32(to, row));
        _mm256_storeu_si256(target, _mm256_blendv_epi8(_mm256_loadu_si256(target), colours, inside));
    }
}
#define TELVORO_HISTORY_WIDE_ROWS 1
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

// The row group of `lanes` columns from the bars given; false when their feet lie too far
// apart for one run of the strip to hold a row of them.
bool CHistoryBars::MakeRowGroup(const Bar* bars, int lanes, RowGroup* g) const
{
    int lowest = INT_MAX, highest = INT_MIN;
    g->first = height_;
    g->end = 0;
    g->all = 0;
    g->none = height_;
    for (int c = 0; c < lanes; ++c) {
        const Bar& b = bars[c];
        g->from[c] = b.from;
        g->to[c] = b.to;
        g->all = std::max(g->all, b.from);
        g->none = std::min(g->none, b.to);
        if (b.from == b.to) continue;
        g->first = std::min(g->first, b.from);
        g->end = std::max(g->end, b.to);
        lowest = std::min(lowest, b.foot);
        highest = std::max(highest, b.foot);
    }
    if (g->first >= g->end) return true;
    if (highest - lowest >= lanes) return false;
    // Lane c reads the run at its bar's distance from the highest foot; empty lanes read the
    // run's start and are never drawn.
    for (int c = 0; c < lanes; ++c) g->index[c] = bars[c].from == bars[c].to ? 0 : highest - bars[c].foot;
    g->window = colours_.data() + ColourIndex(Bar{highest, 0, 0}, 0);
    return true;
}

// `columns` neighbouring columns from x, a multiple of sixteen, a row of a group at a time;
// false when the processor cannot, or when a group's feet lie too far apart.
bool CHistoryBars::DrawRowsOfGroups(int x, const Bar* bars, int columns) const
{
#if defined(TELVORO_HISTORY_WIDE_ROWS)
    const Instructions use = UsableInstructions();
    if (use < Instructions::Avx2 || x < 0 || x + columns > width_) return false;  // rows are written whole
    const int lanes = use == Instructions::Avx512 ? 16 : 8;
    RowGroup groups[kWideLanes / 8];
    for (int c = 0; c < columns; c += lanes) {
        if (!MakeRowGroup(bars + c, lanes, &groups[c / lanes])) return false;
    }
    for (int c = 0; c < columns; c += lanes) {
        const RowGroup& g = groups[c / lanes];
        if (g.first >= g.end) continue;
        uchar* line = history_ + (x + c) * 4;
        if (lanes == kWideLanes) {
            DrawSixteenColumns(line, historyStride_, g);
        } else {
            DrawEightColumns(line, historyStride_, g);
        }
    }
    return true;
#else
    (void)x;
    (void)bars;
    (void)columns;
    return false;
#endif
}

// `quads` groups of four neighbouring columns from x.
void CHistoryBars::DrawQuads(int x, const Bar* bars, int quads) const
{
    if (quads * kGroup == kWideLanes && DrawRowsOfGroups(x, bars, kWideLanes)) return;
    int first = height_, end = 0;  // the rows of any of the bars
    for (int c = 0; c < quads * kGroup; ++c) {
        if (bars[c].from == bars[c].to) continue;
        first = std::min(first, bars[c].from);
        end = std::max(end, bars[c].to);
    }
    if (first >= end) return;
    if (UsableInstructions() >= Instructions::Sse2 && DrawFourRowsAtATime(x, bars, quads, first, end)) return;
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

void CHistoryBars::LimitInstructions(Instructions most)
{
    MostInstructions.store(most, std::memory_order_relaxed);
}

Instructions CHistoryBars::UsableInstructions()
{
    Instructions have = Instructions::Plain;
#if defined(__SSE2__)
    have = Instructions::Sse2;
#if defined(__GNUC__) || defined(__clang__)
    static const Instructions found = __builtin_cpu_supports("avx512f") ? Instructions::Avx512
                                      : __builtin_cpu_supports("avx2")  ? Instructions::Avx2
                                                                        : Instructions::Sse2;
    have = found;
#endif
#endif
    return std::min(have, MostInstructions.load(std::memory_order_relaxed));
}
