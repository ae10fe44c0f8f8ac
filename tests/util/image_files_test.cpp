// Image files written and read back, checked by independent readers and writers: djpeg and
// cjpeg (libjpeg-turbo-progs), pngcheck, and ImageMagick's identify and convert.
#include "util/image_files.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtGui/QPainter>

#include <cstring>
#include <string>

#include "media/media_test_support.h"
#include "support/test_support.h"
#include "util/large_image.h"

namespace image_files_test {

namespace {

using media_test::RunTool;
using media_test::ToolResult;
using test_support::TempDir;

// A 32-bit picture of many colours (more than 256).
QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The channels change at different rates, so neighbouring pixels differ. A picture needs
        // more than 256 pixels to reach more than 256 colours: 20 by 10 has at most 200.
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 & 255, y * 13 & 255, (x + y) & 255));
    }
    return image;
}

// A 32-bit picture of few colours (a waterfall-like palette picture).
QImage FewColours(int width, int height, int colours)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The index runs through all the colours in reading order, so each one occurs as long
            // as the picture has at least that many pixels.
            const int k = (y * width + x) % colours;
            // The colours stay distinct beyond 256, where red starts again at 0: index 0 gives (0,
            // 255, 0) and index 256 gives (0, 127, 0). The test with 257 colours depends on this.
            image.setPixel(x, y, qRgb(k & 255, 255 - (k >> 1), (k * 37) & 255));
        }
    }
    return image;
}

// The pixels as red, green, blue bytes, row after row (what convert writes as "rgb:-").
std::string RgbBytes(const QImage& image)
{
    std::string bytes;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // pixel() returns 8 bits per channel whatever the format of the image, so 16-bit and
            // 24-bit images can be compared in the same way.
            const QRgb p = image.pixel(x, y);
            bytes.push_back(static_cast<char>(qRed(p)));
            bytes.push_back(static_cast<char>(qGreen(p)));
            bytes.push_back(static_cast<char>(qBlue(p)));
        }
    }
    return bytes;
}

std::string ConvertToRgb(const std::string& file)
{
    // The fixed depth of 8 makes convert write one byte per channel, also for palette files, which
    // matches the layout of RgbBytes.
    return RunTool({"convert", file, "-depth", "8", "rgb:-"}).output;
}

std::string Identify(const std::string& file)
{
    // The text looks like "PNG 90 40 " followed by the colour type. Most callers compare only the
    // front part, because the type depends on the content.
    return RunTool({"identify", "-format", "%m %w %h %[type]", file}).output;
}

TEST(ImageFilesTest, PngOfFewColoursIsAPaletteFileWithExactlyThePixels)
{
    TempDir dir;
    const std::string file = dir.file("few.png");
    // The 3600 pixels are enough for all 256 indexes to occur, which is as many as an 8-bit
    // palette can hold.
    const QImage image = FewColours(90, 40, 256);  // exactly 256: still a palette
    ASSERT_EQ(IMG_SaveBitmap(file.c_str(), image, 75), 1);
    EXPECT_STREQ(IMG_StatusText, "saved as PNG file");
    const ToolResult check = RunTool({"pngcheck", "-v", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("8-bit palette"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("256 palette entries"), std::string::npos) << check.output;
    EXPECT_EQ(Identify(file).substr(0, 10), "PNG 90 40 ");
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of raw pixel bytes.
    EXPECT_TRUE(ConvertToRgb(file) == RgbBytes(image));
}

// One colour more than a byte can index forces the change to 24 bits. The first picture sits right
// at that limit, the second is far above it.
TEST(ImageFilesTest, PngOf257ColoursIsA24BitFileWithExactlyThePixels)
{
    TempDir dir;
    for (const QImage& image : {FewColours(90, 40, 257), Gradient(123, 77)}) {
        const std::string file = dir.file("many.png");
        ASSERT_EQ(IMG_SaveBitmap(file.c_str(), image, 75), 1);
        const ToolResult check = RunTool({"pngcheck", "-v", file});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_NE(check.output.find("24-bit RGB"), std::string::npos) << check.output;
        EXPECT_EQ(Identify(file).substr(0, 4), "PNG ");
        EXPECT_TRUE(ConvertToRgb(file) == RgbBytes(image));
    }
}

// Tall pictures are deflated in bands of rows that join into one stream: every reader sees one
// valid file with exactly the pixels, for palette and 24-bit files and for a height that does
// not divide evenly.
TEST(ImageFilesTest, TallPngIsOneValidFileWithExactlyThePixels)
{
    TempDir dir;
    // A capture's picture lives in large pages, a line as long as its pixels.
    QImage capture = UTL_MakeLargeImage(1025, 2603, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture is copied into the list below and
        // saved.
        const QImage pattern = Gradient(1025, 2603);
        QPainter painter(&capture);
        painter.drawImage(0, 0, pattern);
    }
    // The first picture has 200 colours and takes the palette path, the others take the 24-bit
    // path. The last one has the memory layout of a real capture.
    for (const QImage& image : {FewColours(61, 2603, 200), Gradient(67, 2603), Gradient(300, 4096), capture}) {
        const std::string file = dir.file("tall.png");
        ASSERT_EQ(IMG_SaveBitmap(file.c_str(), image, 75), 1);
        const ToolResult check = RunTool({"pngcheck", "-v", file});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_NE(check.output.find("No errors detected"), std::string::npos) << check.output;
        EXPECT_EQ(Identify(file).substr(0, 4), "PNG ");
        EXPECT_TRUE(ConvertToRgb(file) == RgbBytes(image)) << image.width() << "x" << image.height();
        QImage read(QString::fromStdString(file));
        ASSERT_FALSE(read.isNull());
        // Qt loads a palette file as an indexed image, and images of different formats never
        // compare equal, so both sides are brought to RGB32 first.
        EXPECT_TRUE(read.convertToFormat(QImage::Format_RGB32) == image) << image.width() << "x" << image.height();
    }
}

// Pure red shows up swapped channels at once, because it would turn into pure blue.
TEST(ImageFilesTest, PureRedStaysRedInPngJpegAndBmp)
{
    TempDir dir;
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    for (const char* name : {"red.png", "red.bmp"}) {
        const std::string file = dir.file(name);
        ASSERT_EQ(IMG_SaveBitmap(file.c_str(), red, 90), 1) << name;
        EXPECT_EQ(ConvertToRgb(file), RgbBytes(red)) << name;
    }
    const std::string jpeg = dir.file("red.jpg");
    ASSERT_EQ(IMG_SaveBitmap(jpeg.c_str(), red, 90), 1);
    EXPECT_STREQ(IMG_StatusText, "saved as JPEG file");
    QImage back;
    ASSERT_EQ(IMG_LoadBitmap(jpeg.c_str(), &back), 1);
    EXPECT_STREQ(IMG_StatusText, "loaded JPEG file");
    // JPEG is lossy, so the colour is checked within 5 steps and not exactly as for PNG and BMP.
    const QRgb p = back.pixel(8, 8);
    EXPECT_GE(qRed(p), 250);
    EXPECT_LE(qGreen(p), 5);
    EXPECT_LE(qBlue(p), 5);
}

TEST(ImageFilesTest, JpegIsReadByDjpegAtItsSize)
{
    TempDir dir;
    const std::string file = dir.file("grad.jpeg");
    ASSERT_EQ(IMG_SaveBitmap(file.c_str(), Gradient(123, 77), 80), 1);
    const std::string ppm = dir.file("grad.ppm");
    // djpeg decodes the whole file, so exit code 0 covers the picture data as well as the header.
    ASSERT_EQ(RunTool({"djpeg", "-outfile", ppm, file}).exitCode, 0);
    const std::string header = test_support::ReadFile(ppm).substr(0, 12);
    // A binary PPM file starts with "P6" and then width and height, which makes exactly these 10
    // characters for 123 by 77.
    EXPECT_EQ(header.substr(0, 10), "P6\n123 77\n");
    EXPECT_EQ(Identify(file).substr(0, 11), "JPEG 123 77");
}

// The extension alone selects the format, and mixed case such as ".PnG" counts too.
TEST(ImageFilesTest, UpperCaseExtensionWorksLikeLowerCase)
{
    TempDir dir;
    const std::string file = dir.file("shot.JPG");
    ASSERT_EQ(IMG_SaveBitmap(file.c_str(), Gradient(20, 10), 50), 1);
    EXPECT_STREQ(IMG_StatusText, "saved as JPEG file");
    EXPECT_EQ(Identify(file).substr(0, 4), "JPEG");
    const std::string png = dir.file("shot.PnG");
    ASSERT_EQ(IMG_SaveBitmap(png.c_str(), Gradient(20, 10), 50), 1);
    EXPECT_EQ(Identify(png).substr(0, 3), "PNG");
}

TEST(ImageFilesTest, NamesWithoutOrWithUnknownExtensionAreRefused)
{
    TempDir dir;
    const std::string plain = dir.file("noext");
    EXPECT_EQ(IMG_SaveBitmap(plain.c_str(), Gradient(4, 4), 50), 0);
    EXPECT_EQ(std::string(IMG_StatusText), "Error: No extension in \"" + plain + "\"");
    // A refused name must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(plain));
    const std::string gif = dir.file("x.gif");
    EXPECT_EQ(IMG_SaveBitmap(gif.c_str(), Gradient(4, 4), 50), 0);
    EXPECT_STREQ(IMG_StatusText, "Error encoding image: Extension \".gif\" unknown !");
    QImage image;
    // No x.gif exists at this point, yet the message is about the extension: loading checks that
    // before it looks for the file, and shares the text with saving.
    EXPECT_EQ(IMG_LoadBitmap(gif.c_str(), &image), 0);
    EXPECT_STREQ(IMG_StatusText, "Error encoding image: Extension \".gif\" unknown !");
}

TEST(ImageFilesTest, SixteenAndFifteenBitImagesAreWrittenInTheirColours)
{
    TempDir dir;
    // The two formats keep red in different bits, since green has 6 bits in one and 5 in the
    // other. Reading one with the layout of the other would change the colours.
    for (QImage::Format format : {QImage::Format_RGB16, QImage::Format_RGB555}) {
        QImage image(40, 30, format);
        image.fill(QColor(248, 0, 0));  // representable exactly in 5 bits per channel
        // A blue line across the red picture also catches rows in the wrong place and red
        // exchanged with blue.
        for (int x = 0; x < 40; ++x) image.setPixelColor(x, 10, QColor(0, 0, 248));
        const std::string file = dir.file("deep.png");
        ASSERT_EQ(IMG_SaveBitmap(file.c_str(), image, 50), 1);
        EXPECT_STREQ(IMG_StatusText, "saved as PNG file");
        // The expected bytes come from the 16-bit image itself, so the file must widen 5 or 6 bits
        // to 8 in the same way as Qt does.
        EXPECT_TRUE(ConvertToRgb(file) == RgbBytes(image)) << "format " << format;
    }
}

TEST(ImageFilesTest, OtherPixelFormatsAndEmptyImagesAreRefusedAsPng)
{
    TempDir dir;
    const std::string file = dir.file("x.png");
    // A null image has width and height 0, so the size is refused before the pixel format matters.
    EXPECT_EQ(IMG_SaveBitmap(file.c_str(), QImage(), 50), 0);
    EXPECT_STREQ(IMG_StatusText, "Error saving PNG file : bad size");
    QImage mono(8, 8, QImage::Format_Mono);
    mono.fill(0);
    EXPECT_EQ(IMG_SaveBitmap(file.c_str(), mono, 50), 0);
    EXPECT_STREQ(IMG_StatusText, "Error saving PNG file : pixel format not supported");
    // Both refusals come without a file being left under that name.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ImageFilesTest, UnwritableFilesGiveZero)
{
    const QImage image = Gradient(8, 8);
    // A folder that does not exist makes opening fail for every user, even for root, who could
    // write to a read-only file.
    for (const char* name : {"/nonexistent-dir/x.png", "/nonexistent-dir/x.jpg", "/nonexistent-dir/x.bmp"}) {
        EXPECT_EQ(IMG_SaveBitmap(name, image, 50), 0) << name;
        EXPECT_EQ(std::strncmp(IMG_StatusText, "Error", 5), 0) << IMG_StatusText;
    }
}

TEST(ImageFilesTest, JpegWrittenByCjpegLoadsInto32And24BitImagesAlike)
{
    TempDir dir;
    const std::string ppm = dir.file("in.ppm");
    std::string data = "P6\n64 48\n255\n";
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The factors keep the values within a byte: red ends at 63 * 4 = 252 and green at 47
            // * 5 = 235.
            data.push_back(static_cast<char>(x * 4));
            data.push_back(static_cast<char>(y * 5));
            data.push_back(static_cast<char>(200));
        }
    }
    test_support::WriteFile(ppm, data);
    const std::string jpeg = dir.file("in.jpg");
    ASSERT_EQ(RunTool({"cjpeg", "-quality", "95", "-outfile", jpeg, ppm}).exitCode, 0);
    // An image that is still null gets the 32-bit format.
    QImage as32;
    ASSERT_EQ(IMG_LoadBitmap(jpeg.c_str(), &as32), 1);
    EXPECT_EQ(as32.size(), QSize(64, 48));
    EXPECT_EQ(as32.format(), QImage::Format_RGB32);
    // An image that already has the 24-bit format keeps it, while its size of 1 by 1 is replaced
    // by that of the file.
    QImage as24(1, 1, QImage::Format_RGB888);
    ASSERT_EQ(IMG_LoadBitmap(jpeg.c_str(), &as24), 1);
    EXPECT_EQ(as24.format(), QImage::Format_RGB888);
    // The two formats order their bytes differently in memory, so equal colours show that each was
    // filled in its own order.
    EXPECT_EQ(RgbBytes(as24), RgbBytes(as32));
    // The source values here are 40 * 4 = 160, 20 * 5 = 100 and 200. The margin of 8 allows for
    // JPEG loss.
    const QRgb p = as32.pixel(40, 20);
    EXPECT_NEAR(qRed(p), 160, 8);
    EXPECT_NEAR(qGreen(p), 100, 8);
    EXPECT_NEAR(qBlue(p), 200, 8);
}

TEST(ImageFilesTest, BrokenJpegAndMissingBmpAreReported)
{
    TempDir dir;
    const std::string jpeg = dir.file("broken.jpg");
    // The first four bytes are valid JPEG markers, so the file looks like a JPEG at first and the
    // decoder fails only on what follows. The blank after \xE0 also ends the hex escape.
    test_support::WriteFile(jpeg, "\xFF\xD8\xFF\xE0 not a jpeg at all");
    QImage image(3, 3, QImage::Format_RGB32);
    EXPECT_EQ(IMG_LoadBitmap(jpeg.c_str(), &image), 0);
    EXPECT_STREQ(IMG_StatusText, "Error reading JPEG file");
    // A failed load leaves the caller's image as it was.
    EXPECT_EQ(image.size(), QSize(3, 3));
    const std::string bmp = dir.file("missing.bmp");
    EXPECT_EQ(IMG_LoadBitmap(bmp.c_str(), &image), 0);
    EXPECT_EQ(std::string(IMG_StatusText), "File \"" + bmp + "\" not found");
}

TEST(ImageFilesTest, BmpRoundTripKeepsThePixels)
{
    TempDir dir;
    const std::string file = dir.file("round.bmp");
    // An odd width tests the row padding: BMP rows fill up to a multiple of 4 bytes, so 33 pixels
    // of 3 bytes take 100 bytes and not 99.
    const QImage image = Gradient(33, 17);
    // The quality of 0 has no effect here, as the exact comparison below shows.
    ASSERT_EQ(IMG_SaveBitmap(file.c_str(), image, 0), 1);
    EXPECT_STREQ(IMG_StatusText, "saved as BMP file");
    QImage back;
    ASSERT_EQ(IMG_LoadBitmap(file.c_str(), &back), 1);
    EXPECT_STREQ(IMG_StatusText, "loaded BMP file");
    EXPECT_TRUE(RgbBytes(back) == RgbBytes(image));
    EXPECT_NE(Identify(file).find("BMP"), std::string::npos);
    EXPECT_NE(Identify(file).find(" 33 17 "), std::string::npos);
}

}  // namespace

}  // namespace image_files_test
