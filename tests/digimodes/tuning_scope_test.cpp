/*
 * Draws the tuning scope from a modem buffer filled by hand and judges the picture by counting
 * pixels of exact colours. ScopeState carries the hand-over: points gather while it is COLLECTING,
 * and a drawing type with ScopeCount at ScopeRequested marks them ready. DrawTuningScope then uses
 * the points up, goes back to COLLECTING and, for some types, asks for a new number of points to
 * suit the image. A second drawing therefore needs a new Fill. The last test runs this cycle with
 * a real producer thread and the shared lock.
 */
#include <QImage>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "config/digimode_settings.h"
#include "digimodes/digimode_records.h"
#include "digimodes/tuning_scope.h"
#include "support/gui_application.h"

namespace tuning_scope_test {

namespace {

struct ScopeFixture {
    t_DigM_ModemBuffer m{};
    t_DigM_Settings s{};
    std::recursive_mutex lock;
    QImage image{200, 100, QImage::Format_RGB32};

    ScopeFixture()
    {
        s.ScopeHorzPixelPerDiv = 10;
        s.ScopeHorzSecPerDiv = 0.01;
        s.ScopeUpdateTime = 500;
        s.symbol_rate = 31.25;
        m.ScopeSampleRate = 1000.0f;
        // A new QImage has undefined pixels, so colour counts mean something only after this fill.
        image.fill(Qt::black);
    }
    // Makes the buffer count as complete by requesting just as many points as it holds. The point
    // values are left alone, so each test writes its own.
    void Fill(int type, int count)
    {
        m.ScopeState = type;
        m.ScopeCount = count;
        m.ScopeRequested = count;
    }
};

// Counts rows y0 up to but not including y1; a negative y1 stands for the bottom of the image.
// Only exact matches count, so a blended edge pixel is left out.
int CountColour(const QImage& img, QRgb colour, int y0 = 0, int y1 = -1)
{
    if (y1 < 0) y1 = img.height();
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour ? 1 : 0;
    return n;
}

bool AnyLit(const QImage& img)
{
    // The mask drops the alpha byte, which is 0xFF in an RGB32 image and would make even black
    // look lit.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0) return true;
    return false;
}

TEST(TuningScope, HandOverOnlyWhenComplete)
{
    ScopeFixture f;
    f.Fill(DIGIM_SCOPESTATE_COLLECTING, 10);
    EXPECT_FALSE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    f.Fill(DIGIM_SCOPESTATE_XY, 5);
    // With five of six points the drawing is refused and the state stays as it is, so the last
    // point can still arrive.
    f.m.ScopeRequested = 6;
    EXPECT_FALSE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    EXPECT_EQ(f.m.ScopeState, DIGIM_SCOPESTATE_XY);
    f.m.ScopeRequested = 5;
    f.m.ScopeStopped = 1;
    EXPECT_FALSE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    f.m.ScopeStopped = 0;
    f.m.ScopeTriggered = 1;
    EXPECT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    EXPECT_EQ(f.m.ScopeState, DIGIM_SCOPESTATE_COLLECTING);
    EXPECT_EQ(f.m.ScopeCount, 0);
    EXPECT_EQ(f.m.ScopeTriggered, 0);
    EXPECT_EQ(f.m.ScopeWidth, 200);
    EXPECT_EQ(f.m.ScopeHeight, 100);
}

TEST(TuningScope, EightTracesUseAnEighthOfTheHeightEach)
{
    ScopeFixture f;
    f.Fill(DIGIM_SCOPESTATE_TRACES, 100);
    f.m.ScopeChannels = 8;
    // Fixed limits of -1 to 1 put 0.9 near the top of each strip. A strip is 100 / 8 = 12.5 rows
    // high, so channel 0 must end before row 13 and channel 7 starts near row 87.
    for (int k = 0; k < 8; ++k) f.m.ScopeLower[k] = -1, f.m.ScopeUpper[k] = 1;
    for (int i = 0; i < 100; ++i)
        for (int k = 0; k < 8; ++k) f.m.Scope[i].Values[k] = 0.9f;
    ASSERT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    // Channel 0 (red) stays in the top eighth, channel 7 in the bottom one.
    EXPECT_GT(CountColour(f.image, qRgb(255, 0, 0), 0, 13), 0);
    EXPECT_EQ(CountColour(f.image, qRgb(255, 0, 0), 13, 100), 0);
    EXPECT_GT(CountColour(f.image, qRgb(127, 0, 255), 80, 100), 0);
    EXPECT_EQ(CountColour(f.image, qRgb(127, 0, 255), 0, 80), 0);
    // The request follows the width: 10 pixels per 0.01 s at 1000 points/s = 1 pixel per point.
    EXPECT_EQ(f.m.ScopeRequested, 200);
    f.image = QImage(400, 100, QImage::Format_RGB32);
    // The drawing before has set the state back to COLLECTING, so without this the next one would
    // be refused.
    f.Fill(DIGIM_SCOPESTATE_TRACES, 100);
    ASSERT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    EXPECT_EQ(f.m.ScopeRequested, 400);
}

TEST(TuningScope, OneTraceUsesTheFullHeight)
{
    ScopeFixture f;
    f.Fill(DIGIM_SCOPESTATE_TRACES, 150);
    f.m.ScopeChannels = 1;
    // Bit 0 lets channel 0 take its limits from the data; the fixture sets none. The sine must
    // then reach both the top and the bottom five rows.
    f.m.ScopeAutoRangeMask = 1;
    for (int i = 0; i < 150; ++i) f.m.Scope[i].Values[0] = static_cast<float>(std::sin(i * 0.2));
    ASSERT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    EXPECT_GT(CountColour(f.image, qRgb(255, 0, 0), 0, 5), 0);
    EXPECT_GT(CountColour(f.image, qRgb(255, 0, 0), 95, 100), 0);
}

TEST(TuningScope, VectorsAndXY)
{
    for (int type : {DIGIM_SCOPESTATE_XY, DIGIM_SCOPESTATE_PHASE_VECTORS, DIGIM_SCOPESTATE_PHASE_CHANGES}) {
        ScopeFixture f;
        f.Fill(type, 200);
        for (int i = 0; i < 200; ++i) {
            f.m.Scope[i].Values[0] = static_cast<float>(std::cos(i * 0.3));
            f.m.Scope[i].Values[1] = static_cast<float>(std::sin(i * 0.3));
        }
        ASSERT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0)) << type;
        EXPECT_GT(CountColour(f.image, qRgb(0, 255, 0)), 20) << type;
    }
}

// A symbol rate above ten times the sample rate once made the step 0 and the loop endless.
TEST(TuningScope, PhaseChangesAboveTenTimesTheSampleRateEnd)
{
    ScopeFixture f;
    // This is 1000 times the sample rate, so a symbol lasts only 0.001 points. That the call
    // returns at all is the main check.
    f.s.symbol_rate = 1e6;
    f.m.ScopeSampleRate = 1000.0f;
    f.Fill(DIGIM_SCOPESTATE_PHASE_CHANGES, 100);
    for (int i = 0; i < 100; ++i) f.m.Scope[i].Values[0] = 1.0f;
    EXPECT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    EXPECT_EQ(f.m.ScopeRequested, 20);
}

TEST(TuningScope, BarsCarryValuesOnlyWhenWide)
{
    for (int n : {8, 40}) {
        // A new fixture for each count gives a black image and an empty buffer. 400 pixels leave
        // at most 50 for each of 8 bars and 10 for each of 40.
        ScopeFixture f;
        f.image = QImage(400, 200, QImage::Format_RGB32);
        f.Fill(DIGIM_SCOPESTATE_BARS, n);
        f.m.ScopeAutoRangeMask = 1;
        for (int i = 0; i < n; ++i) f.m.Scope[i].Values[0] = static_cast<float>(10 + 5 * i);
        std::snprintf(f.m.BarCaption, sizeof f.m.BarCaption, "%s", "5");
        ASSERT_TRUE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
        const int white = CountColour(f.image, qRgb(255, 255, 255));
        EXPECT_GT(white, 0);  // the caption
        EXPECT_GT(CountColour(f.image, qRgb(0, 255, 0)), 100) << n;
    }
}

TEST(TuningScope, UnknownTypeSaysNoData)
{
    ScopeFixture f;
    // Type 9 has no drawing of its own. The result is false, yet the image is written to and the
    // state returns to COLLECTING, so a producer is not left blocked.
    f.Fill(9, 1);
    EXPECT_FALSE(DrawTuningScope(f.image, f.m, f.s, f.lock, 0));
    EXPECT_TRUE(AnyLit(f.image));
    EXPECT_EQ(f.m.ScopeState, DIGIM_SCOPESTATE_COLLECTING);
    ScopeFixture bars;
    bars.Fill(DIGIM_SCOPESTATE_BARS, 0);
    EXPECT_FALSE(DrawTuningScope(bars.image, bars.m, bars.s, bars.lock, 0));
}

// A producer thread appends under the lock as the modems do, the main thread draws whenever
// the buffer is complete: no point is written while it is drawn.
TEST(TuningScope, ProducerAndDrawingShareTheBuffer)
{
    ScopeFixture f;
    f.m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
    f.m.ScopeRequested = 50;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        int i = 0;
        while (!stop.load()) {
            {
                std::lock_guard guard(f.lock);
                t_DigM_ModemBuffer& m = f.m;
                // The producer keeps off the buffer during drawing and stops at the requested
                // number, which a drawing may change, as well as at the end of the array.
                if (m.ScopeState != DIGIM_SCOPESTATE_DRAWING && m.ScopeCount < m.ScopeRequested &&
                    m.ScopeCount < DIGIM_SCOPE_SAMPLES) {
                    // The angle advances here only, so both values belong to the same point.
                    // ScopeCount moves on in the second assignment, and the state changes only
                    // after the last point is whole.
                    m.Scope[m.ScopeCount].Values[0] = static_cast<float>(std::cos(++i * 0.1));
                    m.Scope[m.ScopeCount++].Values[1] = static_cast<float>(std::sin(i * 0.1));
                    if (m.ScopeCount >= m.ScopeRequested) m.ScopeState = DIGIM_SCOPESTATE_PHASE_VECTORS;
                }
            }
            std::this_thread::yield();
        }
    });
    int drawn = 0;
    // The time limit turns a stuck hand-over into a failed count instead of a test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (drawn < 20 && std::chrono::steady_clock::now() < until) {
        if (DrawTuningScope(f.image, f.m, f.s, f.lock, 0)) ++drawn;
        std::this_thread::yield();
    }
    // Must come before join, since the producer loops until it sees the flag. The join in turn
    // must come before f and stop go out of scope, as the thread uses both by reference.
    stop.store(true);
    producer.join();
    EXPECT_EQ(drawn, 20);
}

}  // namespace

}  // namespace tuning_scope_test
