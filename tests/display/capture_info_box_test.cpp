// The info box of a screen capture: which of the ten info lines take a row.
#include "display/screen_capture.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <cstdio>
#include <vector>

#include "config/user_config.h"
#include "script/interpreter_context.h"
#include "util/graphics.h"

namespace capture_info_box_test {

namespace {

struct RowsCase {
    std::vector<int> usedLines;
    int rows;
};

// An empty line keeps its row only when the next line is used: it spaces two entries apart,
// while a run of empty lines before a later entry shrinks to one row.
TEST(CaptureInfoBox, AnEmptyLineTakesARowOnlyInFrontOfAUsedOne)
{
    const int lineHeight = QFontMetrics(GRAF_MakeFont("Courier New", 8, 0)).height();
    CLI_Init();
    for (const RowsCase& c : {RowsCase{{0}, 1}, RowsCase{{0, 1}, 2}, RowsCase{{0, 2}, 3}, RowsCase{{0, 3}, 3},
                              RowsCase{{0, 9}, 3}, RowsCase{{4}, 2}, RowsCase{{1, 3, 4}, 5}}) {
        T_ScreenCaptureConfig capture{};
        capture.InfoOvl = CFG_CAPTURE_INFO_BOX;
        capture.InfoPos = CFG_CAPTURE_LEFT_TOP;
        for (int line : c.usedLines) std::snprintf(capture.InfoDef[line], sizeof capture.InfoDef[line], "\"x%d\"", line);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::gray);
        T_CaptureBox box{};
        SPECDISP_DrawInfoTextBox(&capture, &image, &box);
        EXPECT_EQ(box.bottom - box.top, c.rows * lineHeight + 4) << "first used line " << c.usedLines.front()
                                                                  << ", last " << c.usedLines.back();
    }
    CLI_Exit();
}

}  // namespace

}  // namespace capture_info_box_test
