// The 3-D history's bars. The rows of one column lie a whole picture line apart, so that a
// tall bar copied downwards touched another memory page with every pixel; a few neighbouring
// columns copied row by row share a page, and so the bars are copied in groups of columns.
#include "display/spectrum_history_bars.h"

#include <algorithm>

namespace {

// Columns copied row by row together: sixteen bytes of a picture line.
constexpr int kGroup = 4;

}  // namespace

CHistoryBars::CHistoryBars(QImage* history, const QImage* strip, int firstColumn, int columns)
    : history_(history->bits()),
      historyStride_(history->bytesPerLine()),
      width_(history->width()),
      height_(history->height()),
      strip_(strip->constBits()),
      stripStride_(strip->bytesPerLine()),
      stripHeight_(strip->height()),
      firstColumn_(firstColumn),
      bars_(static_cast<size_t>(std::max(columns, 0)), Bar{0, 0, 0})
{
}

void CHistoryBars::Add(int x, int foot, int height)
{
    const int column = x - firstColumn_;
    if (x < 0 || x >= width_ || column < 0 || column >= static_cast<int>(bars_.size())) return;
    height = std::min(height, stripHeight_);
    const int from = std::max(foot - height, 0), to = std::min(foot, height_);
    bars_[static_cast<size_t>(column)] = from < to ? Bar{foot, from, to} : Bar{0, 0, 0};
}

// The strip's row that lands on history row y of the bar: the strip's lowest row lands just
// above the foot.
const uint32_t* CHistoryBars::StripRowFor(const Bar& bar, int y) const
{
    return reinterpret_cast<const uint32_t*>(strip_ + (stripHeight_ - bar.foot + y) * stripStride_);
}

// Rows from..to (and inside the bar) of one column.
void CHistoryBars::DrawRows(int x, const Bar& bar, int from, int to) const
{
    from = std::max(from, bar.from);
    to = std::min(to, bar.to);
    if (from >= to) return;
    const uint32_t* source = StripRowFor(bar, from);
    uchar* target = history_ + from * historyStride_ + x * 4;
    const qsizetype sourceStep = stripStride_ / 4;
    for (int y = from; y < to; ++y, source += sourceStep, target += historyStride_) {
        *reinterpret_cast<uint32_t*>(target) = *source;
    }
}

// kGroup neighbouring columns from x: the rows that all of them have row by row, the rest of
// each column by itself.
void CHistoryBars::DrawGroup(int x, const Bar* bars) const
{
    int from = bars[0].from, to = bars[0].to;
    for (int c = 1; c < kGroup; ++c) {
        from = std::max(from, bars[c].from);
        to = std::min(to, bars[c].to);
    }
    if (from >= to) {
        for (int c = 0; c < kGroup; ++c) DrawRows(x + c, bars[c], 0, height_);
        return;
    }
    for (int c = 0; c < kGroup; ++c) {
        DrawRows(x + c, bars[c], 0, from);
        DrawRows(x + c, bars[c], to, height_);
    }
    const uint32_t* source[kGroup];
    for (int c = 0; c < kGroup; ++c) source[c] = StripRowFor(bars[c], from);
    const qsizetype sourceStep = stripStride_ / 4;
    uchar* line = history_ + from * historyStride_ + x * 4;
    for (int y = from; y < to; ++y, line += historyStride_) {
        auto* target = reinterpret_cast<uint32_t*>(line);
        for (int c = 0; c < kGroup; ++c) {
            target[c] = *source[c];
            source[c] += sourceStep;
        }
    }
}

void CHistoryBars::Draw() const
{
    const int columns = static_cast<int>(bars_.size());
    int c = 0;
    for (; c + kGroup <= columns; c += kGroup) DrawGroup(firstColumn_ + c, &bars_[static_cast<size_t>(c)]);
    for (; c < columns; ++c) DrawRows(firstColumn_ + c, bars_[static_cast<size_t>(c)], 0, height_);
}
