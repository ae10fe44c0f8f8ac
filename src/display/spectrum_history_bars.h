// The bars of one spectrum of the "3D Spectrum" history: each bar is the lowest rows of the
// one-pixel-wide colour strip, copied into one column of the history so that it ends just
// above its foot, clipped to the picture. Bars are collected by column and copied together.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

class CHistoryBars {
public:
    // Bars for the columns firstColumn .. firstColumn + columns - 1 of history, in the colours
    // of strip; history is a 32-bit picture that outlives the object.
    CHistoryBars(QImage* history, const QImage& strip, int firstColumn, int columns);

    // The bar of column x: `height` rows ending just above row `foot`. A column outside the
    // history, or outside the columns given, keeps no bar; a later bar of the column replaces
    // an earlier one.
    void Add(int x, int foot, int height);

    // Copies the bars into the history.
    void Draw() const;

    // Whether bars are stored with the processor's masked stores where it has them (the
    // default). Off, the plain path draws them, so that both can be checked on one machine.
    static void UseMaskedStores(bool use);

private:
    struct Bar {
        int foot;      // as given: the strip's rows line up with it
        int from, to;  // rows drawn: from <= y < to, inside the history; empty: from == to
    };
    qsizetype ColourIndex(const Bar& bar, int y) const;
    void DrawPartRows(int x, const Bar* bars, int from, int to) const;
    bool DrawFourRowsAtATime(int x, const Bar* bars, int quads, int first, int end) const;
    void DrawQuads(int x, const Bar* bars, int quads) const;

    uchar* history_;
    qsizetype historyStride_;
    int width_, height_;
    int stripHeight_;
    // The strip's colours top to bottom, with zero words either side, so that a group of
    // columns can read four rows of each column at once even beside its bar.
    std::vector<uint32_t> colours_;
    int firstColumn_;
    std::vector<Bar> bars_;  // by column from firstColumn_
};
