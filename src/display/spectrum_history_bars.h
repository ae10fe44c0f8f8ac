// The bars of one spectrum of the "3D Spectrum" history: each bar is the lowest rows of the
// one-pixel-wide colour strip, copied into one column of the history so that it ends just
// above its foot, clipped to the picture. Bars are collected by column and copied together.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace history_bars {
struct RowGroup;
}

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

    // The instructions the bars may be drawn with, from the fewest to the most: each level
    // uses those below it where its own cannot draw a group of columns.
    enum class Instructions {
        Plain,   // one pixel at a time
        Sse2,    // four rows of four columns at a time
        Avx2,    // a row of eight columns at a time
        Avx512,  // a row of sixteen columns at a time, with masked stores
    };
    // At most these instructions are used, and only those the processor has; the default is
    // the most. Lower levels can so be checked on one machine.
    static void LimitInstructions(Instructions most);
    // The instructions allowed that the processor has.
    static Instructions UsableInstructions();

private:
    struct Bar {
        int foot;      // as given: the strip's rows line up with it
        int from, to;  // rows drawn: from <= y < to, inside the history; empty: from == to
    };
    qsizetype ColourIndex(const Bar& bar, int y) const;
    void DrawPartRows(int x, const Bar* bars, int from, int to) const;
    bool DrawFourRowsAtATime(int x, const Bar* bars, int quads, int first, int end) const;
    bool MakeRowGroup(const Bar* bars, int lanes, history_bars::RowGroup* group) const;
    bool DrawRowsOfGroups(int x, const Bar* bars, int columns) const;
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
