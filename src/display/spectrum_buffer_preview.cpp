// The spectrum buffer overview.
#include "display/spectrum_buffer_preview.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_colours.h"
#include "dsp/spectrum_record.h"

namespace {

// The first display's colouring as a plain, unscrolled, ungridded vertical waterfall line.
T_DisplayConfig PreviewColouring()
{
    // A copy by value, so the overrides below leave the user's settings for the first display
    // untouched.
    T_DisplayConfig d = UConfig.Display[0];
    d.SpectrumOrient = 1;
    d.SplitFreqScale = 0;
    d.SpectrumMirror = 0;
    d.SpectrumStyleNPos = 0;
    d.SpecialDisplayMode = 0;
    d.AmplitudeGrid = 0;
    d.FrequencyGrid = 0;
    d.WaterLineWidth = 1;
    d.WaterScrollEnabled = 0;
    d.AutoScrollSpeed = 0;
    d.SmoothScroll = 0;
    d.WaterfallAveraging = 1;
    d.SpectrumActive = 1;
    return d;
}

}  // namespace

// Scroll offset and zoom are kept, and no column is marked for drawing. The unset right edge is
// replaced by the latest index on first use.
bool CSpectrumBufferPreview::Init(CSpectrumBuffer* buffer, QImage* image, int visibleLines)
{
    buffer_ = buffer;
    image_ = image;
    rightEdge_ = kUnset;
    firstPending_ = -1;
    remainder_ = 0.0;
    visibleLines_ = std::max(0, visibleLines);
    return IsReady();
}

bool CSpectrumBufferPreview::IsReady() const
{
    return buffer_ != nullptr && image_ != nullptr && zoom_ > 0;
}

int CSpectrumBufferPreview::Width() const
{
    return image_ != nullptr ? image_->width() : 0;
}

int CSpectrumBufferPreview::Capacity() const
{
    return buffer_ != nullptr ? buffer_->GetCapacity() : 0;
}

uint64_t CSpectrumBufferPreview::Latest() const
{
    return buffer_ != nullptr ? buffer_->GetLatestSpectrumIndex() : 0;
}

void CSpectrumBufferPreview::SetImage(QImage* image)
{
    // A null image is ignored and the previous one stays in use.
    if (image != nullptr) image_ = image;
    if (!IsReady()) return;
    UpdateMarker();
    MarkAllPending();
}

void CSpectrumBufferPreview::ForgetImage(const QImage* image)
{
    // Clears the pointer only if it is the one in use, so a late call for a replaced image does no
    // harm to its successor.
    if (image_ == image) image_ = nullptr;
}

void CSpectrumBufferPreview::SetScrollOffset(int offset)
{
    offset = std::max(0, offset);
    const bool changed = offset != scrollOffset_;
    scrollOffset_ = offset;
    if (!IsReady()) return;
    // The marker is recomputed even for an unchanged offset, because the latest index may have
    // moved since. Columns are redrawn only on a change.
    UpdateMarker();
    if (changed) MarkAllPending();
}

void CSpectrumBufferPreview::SetZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 1000);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    if (!IsReady()) return;
    CenterOnView();
    UpdateMarker();
    MarkAllPending();
}

void CSpectrumBufferPreview::SetVisibleLines(int lines)
{
    lines = std::max(0, lines);
    if (lines == visibleLines_) return;
    visibleLines_ = lines;
    if (!IsReady()) return;
    EnsureRightEdge();
    UpdateMarker();
    MarkAllPending();
}

// Pending columns are counted from the right: 0 is the newest, w - 1 the oldest. The carried
// fraction is dropped because a full redraw starts afresh from the right edge.
void CSpectrumBufferPreview::MarkAllPending()
{
    const int w = Width();
    firstPending_ = w > 0 ? 0 : -1;
    lastPending_ = w - 1;
    remainder_ = 0.0;
}

// Keeps the scrolled view inside the stretch the overview shows. With 1000 spectra at zoom 4 the
// overview spans 250; for scroll offset 600 and 100 visible lines, needed is 450, so the edge goes
// 450 behind the latest and the overview covers 450 to 700, the view's 600 to 700 included.
void CSpectrumBufferPreview::EnsureRightEdge()
{
    if (buffer_ == nullptr) return;
    const int64_t n = buffer_->GetCount();
    const auto latest = static_cast<int64_t>(Latest());
    if (rightEdge_ == kUnset) rightEdge_ = static_cast<uint64_t>(latest);
    int64_t d = latest - static_cast<int64_t>(rightEdge_);
    // The latest index can fall below the stored edge; the edge then snaps back to it.
    if (d < 0) {
        d = 0;
        rightEdge_ = static_cast<uint64_t>(latest);
    }
    d = std::min(d, n - n / zoom_);
    const int64_t needed = static_cast<int64_t>(scrollOffset_) + visibleLines_ - n / zoom_;
    if (needed > d && needed > 0) d = needed;
    // The edge may not lie further back than the view's newest line, or that line would be off the
    // right side.
    d = std::max<int64_t>(0, std::min<int64_t>(d, scrollOffset_));
    const int64_t edge = std::max<int64_t>(0, latest - d);
    if (edge < static_cast<int64_t>(rightEdge_)) {
        rightEdge_ = static_cast<uint64_t>(edge);
        MarkAllPending();
    } else {
        PrepareUpdate(0);
    }
}

void CSpectrumBufferPreview::CenterOnView()
{
    const int64_t a = std::max(1, Capacity()) / zoom_;
    // Distance from the latest spectrum to the right edge that puts the view's middle in the
    // centre. Capacity 8000 at zoom 4 spans 2000; with offset 3000 and 400 visible lines this
    // gives 200 + 3000 - 1000 = 2200. A negative result is clamped to the latest index.
    const int64_t c = visibleLines_ / 2 + static_cast<int64_t>(scrollOffset_) - a / 2;
    const auto latest = static_cast<int64_t>(Latest());
    rightEdge_ = static_cast<uint64_t>(std::clamp<int64_t>(latest - c, 0, latest));
    EnsureRightEdge();
}

void CSpectrumBufferPreview::UpdateMarker()
{
    if (!IsReady()) return;
    zoom_ = std::max(1, zoom_);
    const int64_t c = std::max(1, Capacity());
    const int64_t w = Width();
    EnsureRightEdge();
    int64_t b = static_cast<int64_t>(Latest()) - static_cast<int64_t>(rightEdge_);
    if (b < 0) {
        rightEdge_ = Latest();
        b = 0;
    }
    // At least 4 pixels wide, so a short view stays visible. With capacity 8000, width 800, zoom 4
    // and 400 lines it is 160 pixels; offset 3000 with the edge 2200 back then puts its left side
    // at 800 - 160 - 320 = 320.
    const int64_t width = std::max<int64_t>(4, std::min<int64_t>(w, int64_t{visibleLines_} * zoom_ * w / c));
    int64_t left = w - width - (w * (zoom_ * (scrollOffset_ - b))) / c;
    left = std::max<int64_t>(0, std::min<int64_t>(left, w - width - 2));
    marker_.Left = static_cast<int>(left);
    marker_.Width = static_cast<int>(width);
    marker_.Top = 0;
    marker_.Height = image_->height();
    marker_.Colour = scrollOffset_ != 0 ? 0xFF0000u : 0x00FF00u;
}

// Bit 1 of flags moves the right edge to the latest spectrum, bit 2 requests a full redraw. Pixels
// are shifted here, but new columns are coloured later by Draw.
bool CSpectrumBufferPreview::PrepareUpdate(int flags)
{
    const int w = Width();
    const int c = Capacity();
    if (image_ == nullptr || buffer_ == nullptr || image_->isNull() || w <= 0 || c <= 0) {
        firstPending_ = -1;
        return false;
    }
    if ((flags & 2) != 0) {
        MarkAllPending();
        if ((flags & 1) != 0) rightEdge_ = Latest();
        return true;
    }
    // Spectra per column, which drops below 1 at high zoom: 8000 / (800 * 4) = 2.5.
    const double perColumn = static_cast<double>(c) / (static_cast<double>(w) * zoom_);
    int64_t spectra = 0;
    if ((flags & 1) != 0) {
        if (rightEdge_ == kUnset) rightEdge_ = Latest();
        spectra = static_cast<int64_t>(Latest()) - static_cast<int64_t>(rightEdge_);
        rightEdge_ = Latest();
    } else if (firstPending_ >= 0) {
        spectra = static_cast<int64_t>((lastPending_ - firstPending_) * perColumn);
    }
    spectra = std::min<int64_t>(spectra, c);
    if (spectra < 0) {
        rightEdge_ = Latest();
        MarkAllPending();
        return true;
    }
    const double y = static_cast<double>(spectra) / perColumn + remainder_;
    // Rounds to whole columns. Six new spectra at 2.5 per column give 2.4, so 2 columns and a
    // remainder of 0.4; one more gives 0.8, so 1 column and a remainder of -0.2.
    const auto d = static_cast<int>(y + 0.49);
    if (d <= 0) {
        // Less than a column's worth: carried over, so slow arrivals still add up to columns.
        remainder_ = y;
        return true;
    }
    remainder_ = y - d;
    // Columns still pending move left with the picture, so their numbers grow by d. The new and
    // old ranges are joined into one: 5 to 9 pending and d = 2 become 0 to 11.
    const int last = firstPending_ >= 0 ? std::max(d - 1, lastPending_ + d) : d - 1;
    firstPending_ = 0;
    lastPending_ = std::min(last, w - 1);
    if (d < w) ScrollColumns(d);
    return true;
}

void CSpectrumBufferPreview::ScrollColumns(int d)
{
    const int w = Width();
    // Pixels are moved as 32-bit words, so other depths are left unshifted.
    if (d <= 0 || d >= w || image_->depth() != 32) return;
    for (int y = 0; y < image_->height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image_->scanLine(y));
        std::memmove(row, row + d, static_cast<size_t>(w - d) * sizeof(uint32_t));
    }
}

// Draws pending columns from newest to oldest until the budget runs out; the next call resumes at
// firstPending_. True does not mean that the picture is complete.
bool CSpectrumBufferPreview::Draw(int budgetMs)
{
    if (!IsReady()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, budgetMs));
    const int n = buffer_->GetCount();
    const int64_t c = buffer_->GetCapacity();
    if (rightEdge_ == kUnset) rightEdge_ = Latest();
    if (image_->isNull() || image_->format() != QImage::Format_RGB32) {
        const QSize size = image_->isNull() ? QSize(1, 1) : image_->size();
        *image_ = QImage(size, QImage::Format_RGB32);
    }
    if (n < 1) {
        image_->fill(Qt::white);
        firstPending_ = -1;
        return false;
    }
    const int w = image_->width();
    const int h = image_->height();
    if (firstPending_ < 0 || w <= 0 || h <= 0) {
        firstPending_ = -1;
        return true;
    }
    const T_DisplayConfig settings = PreviewColouring();
    // A scratch record; reading a spectrum reshapes it to the stored one.
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1);
    if (spectrum == nullptr) return false;
    bool haveSpectrum = false;
    std::vector<T_RGBpixel> colours(static_cast<size_t>(h));
    lastPending_ = std::min(lastPending_, w - 1);
    while (firstPending_ >= 0 && firstPending_ <= lastPending_) {
        const int j = firstPending_;
        // Column 10 at 2.5 spectra per column lies 25 behind the right edge.
        const int64_t back = static_cast<int64_t>(j) * c / (static_cast<int64_t>(w) * zoom_);
        const int64_t index = static_cast<int64_t>(rightEdge_) - back;
        // After a first successful read, a column whose own read fails is coloured from the
        // scratch record. Before that, its pixels stay as they are.
        if (index >= 0 && buffer_->GetSpectrumByIndex(static_cast<uint64_t>(index), &spectrum)) haveSpectrum = true;
        if (haveSpectrum &&
            SPECDISP_SpectrumToPixelColours(display_, spectrum, nullptr, &settings, 0.0, 0, colours.data(), h)) {
            const int x = std::max(0, w - j - 1);
            for (int i = 0; i < h; ++i) {
                const T_RGBpixel& p = colours[static_cast<size_t>(i)];
                // Image rows count downwards, so the first colour goes to the bottom row.
                image_->setPixel(x, h - i - 1, qRgb(p.red, p.green, p.blue));
            }
        }
        ++firstPending_;
        // Checked after the column, so even a zero budget makes progress by one.
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (firstPending_ > lastPending_) firstPending_ = -1;
    DeleteSpectrum(&spectrum);
    return true;
}

bool CSpectrumBufferPreview::ScrollToPixel(int x)
{
    if (!IsReady()) return false;
    const int64_t c = Capacity();
    const double w = std::max(1, Width());
    // The pixel's distance from the right side in spectra, plus the edge's own distance from the
    // latest. Pixel 400 of 800 with capacity 8000, zoom 4 and the edge 2200 back gives 1000 + 2200
    // = 3200.
    int64_t h = static_cast<int64_t>(c * ((w - x) / w) / zoom_) +
                (static_cast<int64_t>(Latest()) - static_cast<int64_t>(rightEdge_ == kUnset ? Latest() : rightEdge_));
    h = std::max<int64_t>(0, std::min<int64_t>(h, c - visibleLines_));
    SetScrollOffset(static_cast<int>(h));
    return true;
}

// Pans the overview by a drag distance and leaves the scroll offset alone. A drag worth less than
// one spectrum truncates to no shift and returns false.
bool CSpectrumBufferPreview::ShiftViewToPixel(int dx)
{
    if (!IsReady()) return false;
    const int64_t w = std::max(1, Width());
    const int64_t shift = static_cast<int64_t>(Capacity()) * dx / (w * zoom_);
    const auto latest = static_cast<int64_t>(Latest());
    const int64_t old = rightEdge_ == kUnset ? latest : static_cast<int64_t>(rightEdge_);
    // Dragging to the right brings older spectra into view.
    const int64_t edge = std::clamp<int64_t>(old - shift, 0, latest);
    if (edge == old) return false;
    rightEdge_ = static_cast<uint64_t>(edge);
    // May pull the edge back to keep the scrolled view in sight.
    EnsureRightEdge();
    UpdateMarker();
    MarkAllPending();
    return true;
}
