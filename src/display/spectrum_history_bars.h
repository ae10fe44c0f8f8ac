// The bars of one spectrum of the "3D Spectrum" history: each bar is the lowest rows of the
// one-pixel-wide colour strip, copied into one column of the history so that it ends just
// above its foot, clipped to the picture. Bars are collected by column and copied together.
#pragma once

#include <QImage>

#include <vector>

class CHistoryBars {
public:
    // Bars for the columns firstColumn .. firstColumn + columns - 1 of history, from strip;
    // both 32-bit pictures that outlive the object.
    CHistoryBars(QImage* history, const QImage* strip, int firstColumn, int columns);

    // The bar of column x: `height` rows ending just above row `foot`. A column outside the
    // history, or outside the columns given, keeps no bar; a later bar of the column replaces
    // an earlier one.
    void Add(int x, int foot, int height);

    // Copies the bars into the history.
    void Draw() const;

private:
    struct Bar {
        int foot;      // as given: the strip's rows line up with it
        int from, to;  // rows drawn: from <= y < to, inside the history
    };
    void DrawRows(int x, const Bar& bar, int from, int to) const;
    void DrawGroup(int x, const Bar* bars) const;
    const uint32_t* StripRowFor(const Bar& bar, int y) const;

    uchar* history_;
    qsizetype historyStride_;
    int width_, height_;
    const uchar* strip_;
    qsizetype stripStride_;
    int stripHeight_;
    int firstColumn_;
    std::vector<Bar> bars_;  // by column from firstColumn_; empty bars have from == to
};
