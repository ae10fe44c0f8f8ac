// The overview of the whole spectrum buffer under the waterfall: one pixel column per group of
// spectra (newest at the right, lowest frequency at the bottom) in waterfall colours, and a
// marker rectangle showing which part of the history the main waterfall shows. New spectra
// shift the picture instead of redrawing it; pending columns are drawn within a time budget.
// Main thread only.
#pragma once

#include <cstdint>

#include <QImage>

class CSpectrumBuffer;

// The view marker the window draws over the overview: a rectangle outline in a colour.
struct T_PreviewMarker {
    int Left = 0, Top = 0, Width = 4, Height = 0;
    uint32_t Colour = 0x00FF00;  // 0xRRGGBB: lime at the live end, red while scrolled back
};

class CSpectrumBufferPreview {
public:
    CSpectrumBufferPreview() = default;
    virtual ~CSpectrumBufferPreview() = default;

    // Attaches buffer, image and the waterfall's visible lines (null ones detach); true when
    // ready.
    bool Init(CSpectrumBuffer* buffer, QImage* image = nullptr, int visibleLines = 0);
    // Takes the image when given; when ready, updates the marker and redraws everything.
    void SetImage(QImage* image = nullptr);
    // Lets go of the image when it is that one (its window is going away); the preview is then
    // not ready until it is given an image again.
    void ForgetImage(const QImage* image);
    bool IsReady() const;

    void SetScrollOffset(int offset);
    int GetScrollOffset() const { return scrollOffset_; }
    // Spectra per pixel column follow capacity / (width x zoom); zoom 1 to 1000.
    void SetZoom(int zoom);
    int GetZoom() const { return zoom_; }
    bool CanZoomIn() const { return zoom_ < 1000; }
    bool CanZoomOut() const { return zoom_ > 1; }
    void SetVisibleLines(int lines);
    int GetVisibleLines() const { return visibleLines_; }

    void UpdateMarker();
    const T_PreviewMarker& GetMarker() const { return marker_; }
    // flags 1: follow new spectra (the right edge jumps to the newest); 2: redraw everything.
    bool PrepareUpdate(int flags);
    bool NeedsDrawing() const { return firstPending_ >= 0; }
    // Draws pending columns until done or the budget (ms) is used up; at least one column.
    bool Draw(int budgetMs);
    // Dragging the marker: the waterfall's scroll-back for the pixel column x.
    bool ScrollToPixel(int x);
    // Dragging the overview: moves the shown time range by dx columns (older for positive dx).
    bool ShiftViewToPixel(int dx);

    // The buffer index shown in the rightmost column (all bits set: not yet known), and the
    // pending columns (counted from the right) and fractional column carried over.
    uint64_t GetRightEdgeIndex() const { return rightEdge_; }
    int GetFirstPendingColumn() const { return firstPending_; }
    int GetLastPendingColumn() const { return lastPending_; }
    double GetColumnRemainder() const { return remainder_; }

private:
    static constexpr uint64_t kUnset = ~uint64_t{0};
    int Width() const;
    int Capacity() const;
    uint64_t Latest() const;
    void EnsureRightEdge();
    void CenterOnView();
    void MarkAllPending();
    void ScrollColumns(int d);

    int display_ = 0;
    CSpectrumBuffer* buffer_ = nullptr;
    T_PreviewMarker marker_;
    QImage* image_ = nullptr;
    int visibleLines_ = 0;
    int scrollOffset_ = 0;
    int zoom_ = 1;
    uint64_t rightEdge_ = kUnset;
    int firstPending_ = -1, lastPending_ = -1;
    double remainder_ = 0.0;
};

// The main window's buffer overview.
extern CSpectrumBufferPreview SpectrumBufferPreview;
