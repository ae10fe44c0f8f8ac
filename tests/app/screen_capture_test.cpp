// Screen captures through the interpreter's capture object: numbered sequences, named files,
// capture macros and their nesting guard, preview, the composed picture and its overlay boxes,
// the status line and the start directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "app/app_test_support.h"
#include "app/layer_hooks.h"
#include "app/screen_capture.h"
#include "config/user_config.h"
#include "app/capture_script.h"
#include "display/display_arrangement.h"
#include "display/main_form_display.h"
#include "display/screen_capture.h"
#include "script/script_test_support.h"
#include "support/test_support.h"
#include "util/image_files.h"

namespace screen_capture_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using test_support::TempDir;

// Each source image is filled with one of these colours, so a single pixel of a composed picture
// tells which image it came from. The alpha byte is 0xFF because QImage::pixel() reports opaque
// pixels that way and the tests compare whole values.
constexpr QRgb kWaterfallColour = 0xFF2040C0;
constexpr QRgb kGraphColour = 0xFF10A010;
constexpr QRgb kScaleColour = 0xFFE0E000;

// Gives each test a 320 x 240 main window display with flat-coloured images, a private temporary
// folder and a capture configuration with no macros, no info lines and no options. The capture
// code works on globals, so SetUp copies the ones it changes before writing to them and TearDown
// puts them back. A test that changes another global has to restore it itself.
class ScreenCaptureTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        APP_InstallLayerHooks();
        SPECDISP_RegisterCaptureHandler();
        // These copies must be taken before the writes below: c is a reference into UConfig, not a
        // copy of it.
        savedCapture_ = UConfig.ScreenCapture;
        savedDisplay_ = UConfig.Display[0];
        savedMsg_ = UConfig.Interpreter.MsgDisplay;
        savedMarkers_ = UConfig.FreqMarkers.ShowInScreenshot;
        T_ScreenCaptureConfig& c = UConfig.ScreenCapture;
        std::memset(c.Macro, 0, sizeof c.Macro);
        std::memset(c.InfoDef, 0, sizeof c.InfoDef);
        c.Options = 0;
        c.InfoOvl = CFG_CAPTURE_INFO_OFF;
        // The sequence name is a path prefix without number or extension. With number 7 and PNG it
        // becomes capt07.png in the temporary folder.
        std::snprintf(c.SequenceName, sizeof c.SequenceName, "%s/capt", dir_.path().c_str());
        c.SequenceNr = 7;
        c.UseJpegFormat = CFG_IMAGE_PNG;
        UConfig.FreqMarkers.ShowInScreenshot = 0;
        UConfig.Interpreter.MsgDisplay = 0;
        UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
        UConfig.Display[0].SpectrumOrient = 0;
        UConfig.Display[0].SpecGraphArea = 60;
        UConfig.Display[0].FreqScaleFixedSize = 24;
        // Both are left over from earlier captures in the same process. An old file name would
        // show up in capture.fname, and a nesting count other than 0 would make the next capture
        // fail with CLI_ERR_STACK_DEPTH.
        CaptureFileName.clear();
        CaptureNestingCount = 0;
        // Relative file names are resolved against this directory, so captures with a bare name
        // also land in the temporary folder.
        InstanceInfo.StartDirectory = dir_.path();
        APP_LinkDisplay(form_);
        // The arrangement is worked out from the panel size, so the size is set first. The colours
        // are filled in last, into the images that the capture will read; a test that arranges the
        // display again has to fill them again.
        MainFormDisplay.PanelWidth = 320;
        MainFormDisplay.PanelHeight = 240;
        SPECDISP_ArrangeDisplay(2);
        form_.WaterfallImage.fill(kWaterfallColour);
        form_.SpectrumPlotImage.fill(kGraphColour);
        form_.FreqScaleImage.fill(kScaleColour);
    }
    void TearDown() override
    {
        APP_ForgetMainWindow(form_);
        MainFormDisplay.PanelWidth = MainFormDisplay.PanelHeight = 0;
        MainFormDisplay.Arranged = 0;
        UConfig.ScreenCapture = savedCapture_;
        UConfig.Display[0] = savedDisplay_;
        UConfig.Interpreter.MsgDisplay = savedMsg_;
        UConfig.FreqMarkers.ShowInScreenshot = savedMarkers_;
        CaptureFileName.clear();
        // Registering a null handler takes the capture object out of the interpreter again, so
        // that later tests in this process do not reach it.
        CLI_RegisterHandler("capture", nullptr, 0);
        AppTest::TearDown();
    }

    // Counts the direct entries of the temporary folder, whatever their type. A subfolder would
    // count as one and its contents not at all, so tests that use the count create no folders
    // there.
    int FilesIn() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++n;
        return n;
    }

    TempDir dir_;
    T_ScreenCaptureConfig savedCapture_{};
    T_DisplayConfig savedDisplay_{};
    int32_t savedMsg_ = 0;
    int32_t savedMarkers_ = 0;
};

// A capture without arguments takes its name from the sequence. The number is padded to two digits
// but not cut: 7 gives "capt07" and 123 gives "capt123". The format setting picks the extension,
// and "cap" is accepted as a short form of "capture".
TEST_F(ScreenCaptureTest, SequenceCaptureWritesTheNumberedFileAndCountsOn)
{
    ASSERT_EQ(Execute("capture", CLI_KIND_COMMAND_WINDOW), 0);
    const std::string file = dir_.file("capt07.png");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(UConfig.ScreenCapture.SequenceNr, 8);
    EXPECT_EQ(Evaluate("capture.fname").s, file);
    EXPECT_EQ(Evaluate("capture.tfn").s, dir_.file("capt07"));
    // The sequence number is part of the user configuration, so counting on must mark that
    // configuration as changed. Only this one bit is tested; others may be set as well.
    EXPECT_NE(ConfigChangeFlags & CFG_CHANGE_USER_CONFIG, 0u);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(file)));
    EXPECT_EQ(image.size(), QSize(320, 240));
    UConfig.ScreenCapture.SequenceNr = 123;
    UConfig.ScreenCapture.UseJpegFormat = CFG_IMAGE_JPG;
    ASSERT_EQ(Execute("cap", CLI_KIND_MACRO), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("capt123.jpg")));
}

// Relies on SetUp having emptied CaptureFileName. The two names have different placeholder texts,
// while an unknown member is an error and not a text.
TEST_F(ScreenCaptureTest, NamesBeforeTheFirstCapture)
{
    EXPECT_EQ(Evaluate("capture.fname").s, "<filename unknown>");
    EXPECT_EQ(Evaluate("capture.tfn").s, "noname");
    EXPECT_EQ(Evaluate("cap.bogus").error, CLI_ERR_FUNCTION_FAILED);
}

TEST_F(ScreenCaptureTest, TheLastDotOfThePathEndsTheNameWithoutExtension)
{
    // The folder must exist, so that the unknown extension is the only reason why no file is
    // written. The search for the dot does not stop at the slash: "a.dir/shot" is split into "a"
    // and ".dir/shot". The command still returns 0, and the failure shows only in IMG_StatusText.
    std::filesystem::create_directory(dir_.file("a.dir"));
    ASSERT_EQ(Execute("capture(\"" + dir_.file("a.dir/shot") + "\")"), 0);
    EXPECT_EQ(Evaluate("capture.tfn").s, dir_.file("a"));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("a.dir/shot")));  // no extension: not written
    EXPECT_STREQ(IMG_StatusText, ("Error encoding image: Extension \".dir/shot\" unknown !"));
}

TEST_F(ScreenCaptureTest, CaptureInsideACaptureMacroIsRefusedAndTheFileWrittenOnce)
{
    // Three ways for a macro to start a capture: by sequence, with an explicit name, and as a
    // function whose result is assigned. If one got through, there would be a second file or the
    // sequence number would pass 8.
    std::snprintf(UConfig.ScreenCapture.Macro[0], 256, "capture");
    std::snprintf(UConfig.ScreenCapture.Macro[1], 256, "capture(\"%s\")", dir_.file("inner.png").c_str());
    std::snprintf(UConfig.ScreenCapture.Macro[2], 256, "macro_ran = capture(\"%s\")",
                  dir_.file("inner2.png").c_str());
    ASSERT_EQ(Execute("capture"), 0);
    EXPECT_EQ(FilesIn(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("capt07.png")));
    EXPECT_EQ(UConfig.ScreenCapture.SequenceNr, 8);
    // The count must be back at 0 after the outer capture, or all later captures would be refused.
    EXPECT_EQ(CaptureNestingCount, 0);
    // A capture macro's capture gives -20 (its error is not reported by the outer capture).
    CaptureNestingCount = 1;
    EXPECT_EQ(Execute("capture"), CLI_ERR_STACK_DEPTH);
    CaptureNestingCount = 0;
}

TEST_F(ScreenCaptureTest, PreviewWritesNothingAndRunsNoMacro)
{
    std::snprintf(UConfig.ScreenCapture.Macro[0], 256, "capture(\"%s\")", dir_.file("macro.png").c_str());
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_CONDITION_PREVIEW, "capture");
    // In preview the expression is evaluated without side effects: the result is success, yet
    // there is no file, no macro run and no step of the sequence number. The macro is set so that
    // running it would leave a file behind.
    c->iPreview = 1;
    T_CLI_Value v{};
    EXPECT_EQ(CLI_EvalValue(c, &v), 0);
    CLI_FreeValue(&v);
    CLI_ReleaseContext(c);
    EXPECT_EQ(FilesIn(), 0);
    EXPECT_EQ(UConfig.ScreenCapture.SequenceNr, 7);
}

TEST_F(ScreenCaptureTest, WithoutAMainWindowNothingIsWritten)
{
    // The capture has to fail before it touches the sequence, so that a failed attempt does not
    // use up a number.
    InstanceInfo.MainWindow = nullptr;
    EXPECT_EQ(Execute("capture"), CLI_ERR_FUNCTION_FAILED);
    EXPECT_EQ(FilesIn(), 0);
    EXPECT_EQ(UConfig.ScreenCapture.SequenceNr, 7);
}

TEST_F(ScreenCaptureTest, ARelativeNameLandsInTheStartDirectory)
{
    TempDir elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());  // as a file dialog might have left it
    const int error = Execute("capture(\"rel.bmp\", 80)");
    // The working directory belongs to the whole process. It is put back before the ASSERT, which
    // leaves the function on failure, and before the temporary folder it points to goes out of
    // scope.
    std::filesystem::current_path(before);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("rel.bmp")));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("rel.bmp")));
    // The name is remembered as it was given, not as the full path that was written.
    EXPECT_EQ(CaptureFileName, "rel.bmp");
}

TEST_F(ScreenCaptureTest, StatusLineShowsCapturedAtForTenSeconds)
{
    // SetUp switched the interpreter's messages off; the two file messages checked below need this
    // option.
    UConfig.Interpreter.MsgDisplay = CFG_MSG_FILE_ACTIONS;
    script_test::Messages();
    CLI_SetMessageWindowReady(1);
    // An arbitrary value other than -1, so that the -1 expected below can only have been set
    // during the capture.
    form_.ShownEventSeconds = 42;
    ASSERT_EQ(Execute("capture(\"s.png\")"), 0);
    const std::string status = SpecDispStatusText[APP_SLOT_CAPTURE];
    EXPECT_TRUE(std::regex_match(status, std::regex("Captured at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << status;
    EXPECT_EQ(SpecDispStatusLifetimeMs[APP_SLOT_CAPTURE], 10000);
    EXPECT_EQ(form_.ShownEventSeconds, -1);
    const std::vector<std::string> messages = script_test::Messages();
    CLI_SetMessageWindowReady(0);
    bool capturing = false, captured = false;
    for (const std::string& m : messages) {
        // Each flag collects over all messages, so neither their order nor other messages in
        // between matter.
        capturing |= m.find("Capturing to file \"s.png\"") != std::string::npos;
        captured |= m.find("Captured Screen as \"s.png\"") != std::string::npos;
    }
    EXPECT_TRUE(capturing);
    EXPECT_TRUE(captured);
}

TEST_F(ScreenCaptureTest, ComposedPictureHoldsTheImagesAtTheirPlaces)
{
    ASSERT_EQ(Execute("capture(\"c.png\")"), 0);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(dir_.file("c.png"))));
    const T_DISPLAY_ARRANGEMENT& r = MainFormDisplay.Arrangement;
    ASSERT_TRUE(r.GraphVisible && r.ScaleVisible && r.WaterfallVisible);
    // The sample points lie 5 pixels inside each area, clear of its borders. Exact comparison
    // works because PNG is lossless. The last pixel of the waterfall is tested too, which would
    // show a copy that stops one row or column short.
    EXPECT_EQ(image.pixel(r.GraphLeft + 5, r.GraphTop + 5), kGraphColour);
    EXPECT_EQ(image.pixel(r.ScaleLeft + 5, r.ScaleTop + 5), kScaleColour);
    EXPECT_EQ(image.pixel(r.WaterfallLeft + 5, r.WaterfallTop + 5), kWaterfallColour);
    EXPECT_EQ(image.pixel(r.WaterfallLeft + r.WaterfallWidth - 1, r.WaterfallTop + r.WaterfallHeight - 1),
              kWaterfallColour);
    // A hidden graph is not copied.
    UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_WATERFALL_ONLY;
    SPECDISP_ArrangeDisplay(2);
    form_.WaterfallImage.fill(kWaterfallColour);
    form_.SpectrumPlotImage.fill(kGraphColour);
    QImage composed;
    // Composes straight into memory, without a file. Every pixel is then searched, because a graph
    // that is wrongly copied could appear anywhere.
    ASSERT_EQ(SPECDISP_ComposeCapture(&UConfig.ScreenCapture, &composed), 1);
    for (int y = 0; y < composed.height(); ++y) {
        for (int x = 0; x < composed.width(); ++x) ASSERT_NE(composed.pixel(x, y), kGraphColour) << x << "," << y;
    }
}

TEST_F(ScreenCaptureTest, MarkerGlyphsAreDrawnOnlyWhenWanted)
{
    // The glyph's centre pixel (2, 2) falls on (CentreX, CentreY), that is (30, 10) within the
    // scale. The pixel to its left, at 29, comes from a black glyph pixel and must let the scale
    // show through.
    QImage glyph(5, 5, QImage::Format_RGB32);
    glyph.fill(Qt::black);                           // the corner's colour: transparent
    glyph.setPixel(2, 2, qRgb(255, 255, 255));       // the marker's colour
    MainFormDisplay.MarkerGlyphImage = &glyph;
    T_MarkerGlyph& g = MainFormDisplay.Glyphs[0][0];
    const T_MarkerGlyph savedGlyph = g;
    g.Visible = 1;
    g.CentreX = 30;
    g.CentreY = 10;
    // The marker colour has red in its low byte, the reverse of QRgb, so 0x0000FF is expected as
    // qRgb(255, 0, 0).
    g.Colour = 0x0000FF;  // red
    const T_DISPLAY_ARRANGEMENT& r = MainFormDisplay.Arrangement;
    QImage without, with;
    SPECDISP_ComposeCapture(&UConfig.ScreenCapture, &without);
    UConfig.FreqMarkers.ShowInScreenshot = 1;
    SPECDISP_ComposeCapture(&UConfig.ScreenCapture, &with);
    // The display keeps a plain pointer to the local glyph, so it must be cleared before the
    // function ends.
    g = savedGlyph;
    MainFormDisplay.MarkerGlyphImage = nullptr;
    EXPECT_EQ(without.pixel(r.ScaleLeft + 30, r.ScaleTop + 10), kScaleColour);
    EXPECT_EQ(with.pixel(r.ScaleLeft + 30, r.ScaleTop + 10), qRgb(255, 0, 0));
    EXPECT_EQ(with.pixel(r.ScaleLeft + 29, r.ScaleTop + 10), kScaleColour);  // transparent part
}

// Corner positions of a box: corner, W, H, w, h, expected x, y.
TEST(CaptureOverlayPlacementTest, CornersAndTallBoxes)
{
    struct Case {
        int corner;
        int32_t W, H, w, h, x, y;
    };
    // Corners are 0 left top, 1 left bottom, 2 right top and 3 right bottom, with a margin of 4.
    // For corner 3, x = 300 - 50 - 4 = 246 and y = 200 - 20 - 4 = 176. A result below the margin
    // is raised to 4: a box 80 high in a bitmap of 50 would give -34.
    const Case cases[] = {
        {0, 300, 200, 50, 20, 4, 4},       {1, 300, 200, 50, 20, 4, 176},
        {2, 300, 200, 50, 20, 246, 4},     {3, 300, 200, 50, 20, 246, 176},
        {1, 300, 50, 10, 80, 4, 4},        // taller than the bitmap: at the top
        {3, 30, 200, 50, 20, 4, 176},      // wider than the bitmap: at the left edge
        {3, 300, 200, 0, 0, 296, 196},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output that is not written fails the test.
        int32_t x = -1, y = -1;
        SPECDISP_PlaceOverlay(c.corner, c.W, c.H, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.x) << "corner " << c.corner << " " << c.w << "x" << c.h;
        EXPECT_EQ(y, c.y) << "corner " << c.corner << " " << c.w << "x" << c.h;
    }
}

bool IsBlack(const QImage& image, int x, int y)
{
    // The mask drops the alpha byte, which is 0xFF for opaque pixels and would make black unequal
    // to 0.
    return (image.pixel(x, y) & 0xFFFFFFu) == 0;
}

TEST(CaptureOverlayPlacementTest, CompassAndLegendFollowTheCornerAndStacking)
{
    T_ScreenCaptureConfig c{};
    c.Options = CFG_CAPTURE_COLOR_LEGEND | CFG_CAPTURE_DF_CIRCLE;
    c.InfoOvl = CFG_CAPTURE_INFO_OFF;
    const int W = 400, H = 300;
    // Right bottom, vertical: compass above the corner aligned 84 from the right edge, legend
    // above it aligned 104 from the right edge.
    c.InfoPos = CFG_CAPTURE_RIGHT_BOTTOM;
    c.InfoStk = CFG_CAPTURE_STACK_VERTICAL;
    QImage image(W, H, QImage::Format_RGB32);
    // The background must not be black, since the frames are found by their black pixels. Points
    // one pixel outside a frame are tested as well, which pins the edge exactly.
    image.fill(Qt::white);
    SPECDISP_DrawCaptureOverlays(0, &c, &image);
    EXPECT_TRUE(IsBlack(image, W - 85, H - 50));    // compass frame, left edge
    EXPECT_TRUE(IsBlack(image, W - 10, H - 50));    // compass frame, right edge (W - 10)
    EXPECT_TRUE(IsBlack(image, W - 60, H - 88));    // compass frame, top edge
    EXPECT_TRUE(IsBlack(image, W - 60, H - 8));     // compass frame, bottom edge
    EXPECT_FALSE(IsBlack(image, W - 86, H - 50));
    EXPECT_TRUE(IsBlack(image, W - 105, H - 110));  // legend frame, left edge
    EXPECT_TRUE(IsBlack(image, W - 60, H - 132));   // legend frame, top edge
    // The legend ends at H - 92 and the compass starts at H - 88, so stacked boxes are 4 pixels
    // apart.
    EXPECT_TRUE(IsBlack(image, W - 60, H - 92));    // legend frame, bottom edge
    EXPECT_FALSE(IsBlack(image, W - 106, H - 110));
    // Left top, horizontal: compass at (8, 4), legend right of it at (92, 4).
    c.InfoPos = CFG_CAPTURE_LEFT_TOP;
    c.InfoStk = CFG_CAPTURE_STACK_HORIZONTAL;
    image.fill(Qt::white);
    SPECDISP_DrawCaptureOverlays(0, &c, &image);
    EXPECT_TRUE(IsBlack(image, 8, 40));
    EXPECT_FALSE(IsBlack(image, 7, 40));
    EXPECT_TRUE(IsBlack(image, 88, 40));
    EXPECT_TRUE(IsBlack(image, 92, 20));
    EXPECT_TRUE(IsBlack(image, 192, 20));
    EXPECT_TRUE(IsBlack(image, 150, 44));
    EXPECT_FALSE(IsBlack(image, 150, 45));
}

TEST(CaptureOverlayPlacementTest, InfoBoxComesFirstAndTheNextBoxFollowsIt)
{
    T_ScreenCaptureConfig c{};
    c.Options = CFG_CAPTURE_DF_CIRCLE;
    c.InfoOvl = CFG_CAPTURE_INFO_BOX;
    c.InfoPos = CFG_CAPTURE_LEFT_TOP;
    c.InfoStk = CFG_CAPTURE_STACK_VERTICAL;
    // Info lines are interpreter expressions, so a fixed text needs its own quotes. That is also
    // why this test starts the interpreter with CLI_Init() and ends it with CLI_Exit(): it has no
    // fixture to do so.
    std::snprintf(c.InfoDef[0], 256, "\"first\"");
    std::snprintf(c.InfoDef[2], 256, "\"third\"");
    CLI_Init();
    QImage image(400, 300, QImage::Format_RGB32);
    // Grey differs from both the white inside of the box and its black frame, so both can be
    // recognised.
    image.fill(Qt::gray);
    T_CaptureBox box{};
    SPECDISP_DrawInfoTextBox(&c, &image, &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 2);
    EXPECT_GT(box.right, 20);
    EXPECT_EQ(image.pixel(box.left + 1, box.top + 1), qRgb(255, 255, 255));
    EXPECT_TRUE(IsBlack(image, box.left, box.top));
    EXPECT_TRUE(IsBlack(image, box.right, box.bottom));
    // Three rows: the empty second line occupies its row.
    QImage twoLines(400, 300, QImage::Format_RGB32);
    std::memset(c.InfoDef[2], 0, 256);
    std::snprintf(c.InfoDef[1], 256, "\"second\"");
    T_CaptureBox box2{};
    SPECDISP_DrawInfoTextBox(&c, &twoLines, &box2);
    // The height is 4 plus the rows. With rows of 15 pixels, three rows give 49 and two give 49 -
    // 45 / 3 = 34. Only the returned box is used here, so the picture needs no fill.
    EXPECT_EQ(box2.bottom - box2.top, box.bottom - box.top - (box.bottom - box.top - 4) / 3);
    // The compass follows 4 pixels below the box.
    image.fill(Qt::gray);
    std::memset(c.InfoDef[1], 0, 256);
    std::snprintf(c.InfoDef[2], 256, "\"third\"");
    SPECDISP_DrawCaptureOverlays(0, &c, &image);
    EXPECT_TRUE(IsBlack(image, 40, box.bottom + 4));
    EXPECT_FALSE(IsBlack(image, 40, box.bottom + 3));
    // An error in a line shows the error's text.
    std::snprintf(c.InfoDef[0], 256, "nosuchthing(");
    image.fill(Qt::gray);
    SPECDISP_DrawInfoTextBox(&c, &image, &box);
    EXPECT_GT(box.right, 60);
    CLI_Exit();
}

TEST(CaptureOverlayPlacementTest, NarrowBoxesAreNotDrawn)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A box that is not drawn returns the x it was given, so the next box can still use the place.
    // For the compass 40 pixels are too few and 41 are enough; a drawn box returns the x where it
    // ended.
    EXPECT_EQ(SPECDISP_DrawCompassBox(&image, 80, 200 - 50, 10), 150);  // 40 pixels left
    EXPECT_EQ(SPECDISP_DrawLegendBox(0, &image, 200 - 30, 10), 170);    // 20 pixels left
    // This search has to come before the next call, which does draw black pixels.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) ASSERT_FALSE(IsBlack(image, x, y));
    }
    EXPECT_EQ(SPECDISP_DrawCompassBox(&image, 80, 200 - 51, 10), 190);  // 41 pixels: drawn
    // A compass box reaching the bottom moves up to end at H - 1.
    image.fill(Qt::white);
    SPECDISP_DrawCompassBox(&image, 80, 10, 60);
    // Starting at 60, a box of 80 would end at 140. The last row is 99, so the top moves to 99 -
    // 80 = 19.
    EXPECT_TRUE(IsBlack(image, 50, 99));
    EXPECT_TRUE(IsBlack(image, 50, 19));
}

}  // namespace

}  // namespace screen_capture_test
