// The web server's images, asked for over HTTP: the display's capture (a client still reading
// one keeps its file, the next capture goes to the next slot), the colour legend as the main
// window shows it or drawn anew at the query's size, and the compass.
#include "media/server/http_images.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "http_test_support.h"
#include "support/gui_application.h"

namespace http_images_test {

namespace {

// The body of an answer (after the header's empty line) as an image.
QImage BodyImage(const std::string& answer)
{
    const size_t at = answer.find("\r\n\r\n");
    if (at == std::string::npos) return QImage();
    const std::string body = answer.substr(at + 4);
    return QImage::fromData(reinterpret_cast<const uchar*>(body.data()), static_cast<int>(body.size()));
}

class HttpImages : public http_test::ServerFixture {
  protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        savedDisplay_ = MainFormDisplay;
        savedAge_ = MConfig.MaxFileAge_ms;
        savedQuality_ = UConfig.ScreenCapture.JpegQuality;
        savedHooks_ = HTTPIMG_Hooks;
        HTTPIMG_ResetCaptureSlots();
    }
    void TearDown() override
    {
        MainFormDisplay = savedDisplay_;
        MConfig.MaxFileAge_ms = savedAge_;
        UConfig.ScreenCapture.JpegQuality = savedQuality_;
        HTTPIMG_Hooks = savedHooks_;
        HTTPIMG_ResetCaptureSlots();
        ServerFixture::TearDown();
    }
    // A display panel of w x h whose waterfall fills it in the colour.
    void ShowDisplay(int w, int h, QColor colour)
    {
        waterfall_ = QImage(w, h, QImage::Format_RGB32);
        waterfall_.fill(colour);
        T_MainFormDisplay& m = MainFormDisplay;
        m.PanelWidth = w;
        m.PanelHeight = h;
        m.Arranged = 1;
        m.Arrangement = T_DISPLAY_ARRANGEMENT{};
        m.Arrangement.WaterfallVisible = true;
        m.WaterfallImage = &waterfall_;
    }
    static std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.0\r\n\r\n"; }

    QImage waterfall_;
    T_MainFormDisplay savedDisplay_{};
    int32_t savedAge_ = 0;
    int32_t savedQuality_ = 0;
    T_HttpImageHooks savedHooks_{};
};

TEST_F(HttpImages, TheNamesAreKnownWithoutRegardToCase)
{
    for (const char* name : {"_spectrum.jpg", "_SPECTRUx.BMP", "_watercolours.bmp", "_rdfcircle.JPG"}) {
        EXPECT_TRUE(HTTPIMG_IsImageName(name)) << name;
    }
    for (const char* name : {"_spectru.jpg", "_spectrum.png", "_watercolours.jpgx", "x_rdfcircle.jpg"}) {
        EXPECT_FALSE(HTTPIMG_IsImageName(name)) << name;
    }
}

// The capture shows the display without the screen capture's overlays. A client that has not
// read its capture yet keeps it: the next capture goes to _spectru1.bmp and is served from
// there; once that client is gone the slot is reused.
TEST_F(HttpImages, TheDisplaysCaptureIsServedAndAClientStillReadingKeepsItsSlot)
{
    MConfig.MaxFileAge_ms = 0;  // a new capture for every request
    UConfig.ScreenCapture.Options = CFG_CAPTURE_COLOR_LEGEND | CFG_CAPTURE_DF_CIRCLE;
    UConfig.ScreenCapture.InfoOvl = CFG_CAPTURE_INFO_BOX;
    // Big enough that a client that reads nothing holds its answer back in the server.
    ShowDisplay(1600, 1600, Qt::red);
    const int slow = Connect();
    const std::string request = Get("/_spectrum.bmp");
    send(slow, request.data(), request.size(), MSG_NOSIGNAL);
    ServeUntil([&] { return std::filesystem::exists(root_ + "/_spectrum.bmp"); });
    ASSERT_TRUE(std::filesystem::exists(root_ + "/_spectrum.bmp"));
    EXPECT_EQ(HTTPIMG_CurrentCaptureSlot(), 0);
    EXPECT_TRUE(LogHas("Updated image _spectrum.bmp ."));

    waterfall_.fill(Qt::green);
    const QImage second = BodyImage(Exchange(Get("/_spectrum.bmp")));
    EXPECT_EQ(HTTPIMG_CurrentCaptureSlot(), 1);
    ASSERT_TRUE(std::filesystem::exists(root_ + "/_spectru1.bmp"));
    ASSERT_EQ(second.size(), QSize(1600, 1600));
    // No info box, legend or compass in a corner: the whole picture is the display.
    for (const QPoint p : {QPoint(0, 0), QPoint(10, 10), QPoint(1590, 10), QPoint(10, 1590), QPoint(1590, 1590)}) {
        EXPECT_EQ(second.pixelColor(p), QColor(Qt::green)) << p.x() << "," << p.y();
    }
    // The slow client's file was not touched: it still holds the red capture.
    QImage first(QString::fromStdString(root_ + "/_spectrum.bmp"));
    EXPECT_EQ(first.pixelColor(800, 800), QColor(Qt::red));

    close(slow);
    ServeUntil([] { return false; }, 20);
    waterfall_.fill(Qt::blue);
    const QImage third = BodyImage(Exchange(Get("/_spectrum.bmp")));
    EXPECT_EQ(HTTPIMG_CurrentCaptureSlot(), 1);
    EXPECT_EQ(third.pixelColor(800, 800), QColor(Qt::blue));
}

// Within the maximum age the same capture is served again.
TEST_F(HttpImages, ACaptureYoungerThanTheMaximumAgeIsServedAgain)
{
    MConfig.MaxFileAge_ms = 500;
    ShowDisplay(40, 30, Qt::red);
    EXPECT_EQ(BodyImage(Exchange(Get("/_spectrum.bmp"))).pixelColor(5, 5), QColor(Qt::red));
    waterfall_.fill(Qt::green);
    http_test::FakeNow += 0.4;
    EXPECT_EQ(BodyImage(Exchange(Get("/_spectrum.bmp"))).pixelColor(5, 5), QColor(Qt::red));
    http_test::FakeNow += 0.2;
    EXPECT_EQ(BodyImage(Exchange(Get("/_spectrum.bmp"))).pixelColor(5, 5), QColor(Qt::green));
}

// Without a query, or with none that is valid, the legend is the main window's picture; with
// one, a new legend of the size asked for: the palette strip above the 23-pixel scale.
TEST_F(HttpImages, TheLegendIsTheWindowsPictureOrDrawnAtTheQuerysSize)
{
    // The display's palette as the program starts with it.
    const T_LogPalette savedPalette = SpecDispUserPalettes[0];
    SPECDISP_InitPalette(0);
    struct Restore {
        T_LogPalette palette;
        ~Restore() { SpecDispUserPalettes[0] = palette; }
    } restore{savedPalette};
    static QImage shown(100, 40, QImage::Format_RGB32);
    shown.fill(QColor(1, 2, 250));
    HTTPIMG_Hooks.LegendPicture = [] { return static_cast<const QImage*>(&shown); };
    for (const char* query : {"", "?w=5000", "?x=7", "?h=(1"}) {
        SCOPED_TRACE(query);
        const QImage legend = BodyImage(Exchange(Get(std::string("/_watercolours.bmp") + query)));
        ASSERT_EQ(legend.size(), QSize(100, 40));
        EXPECT_EQ(legend.pixelColor(50, 20), QColor(1, 2, 250));
    }
    const QImage drawn = BodyImage(Exchange(Get("/_watercolours.bmp?w=64&h=30%2B18&c=200&b=100")));
    ASSERT_EQ(drawn.size(), QSize(64, 48));
    EXPECT_NE(drawn.pixelColor(2, 5), drawn.pixelColor(61, 5));  // the strip runs through the palette
    EXPECT_NE(drawn.pixelColor(32, 5), QColor(1, 2, 250));
    // Another brightness shows the palette shifted.
    const QImage brighter = BodyImage(Exchange(Get("/_watercolours.bmp?w=64&h=48&c=200&b=200")));
    EXPECT_NE(brighter.pixelColor(32, 5), drawn.pixelColor(32, 5));
    // A width of 2 (below 3) is no valid pair; the height alone is, and the width stays the window's.
    EXPECT_EQ(BodyImage(Exchange(Get("/_watercolours.bmp?w=2&h=50"))).size(), QSize(100, 50));
}

// The compass is the main window's picture, as JPEG; without a main window there is none.
TEST_F(HttpImages, TheCompassIsTheWindowsPicture)
{
    EXPECT_NE(Exchange(Get("/_rdfcircle.jpg")).find("404"), std::string::npos);
    static QImage compass(90, 90, QImage::Format_RGB32);
    compass.fill(Qt::white);
    HTTPIMG_Hooks.CompassPicture = [] { return static_cast<const QImage*>(&compass); };
    const QImage served = BodyImage(Exchange(Get("/_rdfcircle.jpg")));
    EXPECT_EQ(served.size(), QSize(90, 90));
}

}  // namespace

}  // namespace http_images_test
