// Palette files saved and read back, hand-written palette files, and the small graphics
// functions: colour names, channel split, fading and the characters that fit a width.
#include "util/palette_files.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>

#include <cstring>
#include <string>

#include "support/gui_application.h"
#include "support/test_support.h"
#include "util/graphics.h"
#include "util/graphics_text.h"

namespace palette_files_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

T_LogPalette Ramp()
{
    T_LogPalette p;
    GRAF_InitPalette(&p);
    for (int i = 0; i < GRAF_PALETTE_ENTRIES; ++i) {
        p.palPalEntry[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                            static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i & 1)};
    }
    return p;
}

TEST(PaletteFilesTest, SavedPaletteLoadsBackWithAllEntriesAndCount)
{
    TempDir dir;
    const std::string file = dir.file("ramp.pal");
    const T_LogPalette saved = Ramp();
    ASSERT_EQ(GRAF_SavePaletteFile(file.c_str(), &saved), 1);
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[ColorPaletteHeader]"), std::string::npos);
    EXPECT_NE(text.find("palVersion=768"), std::string::npos);
    EXPECT_NE(text.find("palNumEntries=256"), std::string::npos);
    // flags, blue, green, red: entry 128 has red 0x80, green 0x7F, blue 0x80, flags 0
    EXPECT_NE(text.find("Color128=00807F80"), std::string::npos) << text;
    EXPECT_NE(text.find("Color255=01FD00FF"), std::string::npos) << text;
    T_LogPalette loaded;
    GRAF_InitPalette(&loaded);
    loaded.palVersion = 1;
    loaded.palNumEntries = 3;
    ASSERT_EQ(GRAF_LoadPaletteFile(file.c_str(), &loaded), 1);
    EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof saved), 0);
}

TEST(PaletteFilesTest, SavingKeepsOtherKeysOfTheFileAndReportsUnwritableFiles)
{
    TempDir dir;
    const std::string file = dir.file("mine.pal");
    WriteFile(file, "[Notes]\nAuthor=me\n[Colors]\nColor0=00000001\n");
    const T_LogPalette p = Ramp();
    ASSERT_EQ(GRAF_SavePaletteFile(file.c_str(), &p), 1);
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("Author=me"), std::string::npos);
    EXPECT_NE(text.find("Color0=0000FF00"), std::string::npos);
    EXPECT_EQ(GRAF_SavePaletteFile(dir.file("no/such/folder.pal").c_str(), &p), 0);
    EXPECT_EQ(GRAF_SavePaletteFile(nullptr, &p), 0);
    EXPECT_EQ(GRAF_SavePaletteFile(file.c_str(), nullptr), 0);
}

TEST(PaletteFilesTest, HandWrittenFileFollowsTheSectionAndKeyRules)
{
    TempDir dir;
    const std::string file = dir.file("hand.pal");
    WriteFile(file,
              "   [ColorPaletteHeader]\n"
              "palVersion=\n"
              "palNumEntries=17\n"
              "Color1=000000FF\n"          // not in the colours section: ignored
              "  [  Colors]\n"
              "Color2 = 0x00FF8000\n"
              "Color3=12\n"
              "Color300=00FFFFFF\n"        // outside 0..255: ignored
              "Colorx=00FFFFFF\n"          // no number: ignored
              "Color4\n"                   // no '=': ignored
              "[colors]\n"                 // lower case: no section
              "Color5=00FFFFFF\n"
              "[Colors]\n"
              "Color6=\n");
    T_LogPalette p;
    GRAF_InitPalette(&p);
    p.palPalEntry[6] = {9, 9, 9, 9};
    p.palPalEntry[7] = {7, 7, 7, 7};
    ASSERT_EQ(GRAF_LoadPaletteFile(file.c_str(), &p), 1);
    EXPECT_EQ(p.palVersion, 768);
    EXPECT_EQ(p.palNumEntries, 17);
    EXPECT_EQ(p.palPalEntry[1].peRed, 0);
    EXPECT_EQ(p.palPalEntry[2].peRed, 0x00);
    EXPECT_EQ(p.palPalEntry[2].peGreen, 0x80);
    EXPECT_EQ(p.palPalEntry[2].peBlue, 0xFF);
    EXPECT_EQ(p.palPalEntry[3].peRed, 0x12);
    EXPECT_EQ(p.palPalEntry[4].peRed, 0);
    EXPECT_EQ(p.palPalEntry[5].peRed, 0);
    EXPECT_EQ(p.palPalEntry[6].peRed, 0);  // '=' without digits: 0
    EXPECT_EQ(p.palPalEntry[7].peRed, 7);  // not named: kept
}

TEST(PaletteFilesTest, MissingFileLeavesThePaletteAndGivesZero)
{
    TempDir dir;
    T_LogPalette p = Ramp();
    const T_LogPalette before = p;
    EXPECT_EQ(GRAF_LoadPaletteFile(dir.file("none.pal").c_str(), &p), 0);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

TEST(GraphicsFunctionsTest, ColourNamesAndSplit)
{
    struct Case {
        uint32_t color;
        const char* name;
    };
    const Case cases[] = {
        {0x000000, "Black"}, {0x000080, "DkRed"},  {0x0000FF, "Red"},    {0x8080FF, "LtRed"},
        {0xFF0000, "Blue"},  {0xFFFF00, "Cyan"},   {0xC0C0C0, "LtGray"}, {0xFFFFFF, "White"},
        {0x123456, "#563412"}, {0x0000FE, "#FE0000"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GRAF_ColorToName(c.color), c.name) << std::hex << c.color;
    uint8_t r = 0, g = 0, b = 0;
    GRAF_SplitRGB(0x00123456, &r, &g, &b);
    EXPECT_EQ(r, 0x56);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x12);
}

TEST(GraphicsFunctionsTest, ContrastTextColour)
{
    EXPECT_EQ(GRAF_ContrastTextColor(0x000080), 0xFFFFFFu);
    EXPECT_EQ(GRAF_ContrastTextColor(0x0000FF), 0x000000u);
}

// Fading table: start value, target, divisor, value after one step.
TEST(GraphicsFunctionsTest, FadeMovesEachChannelTowardsItsTargetAndStopsThere)
{
    struct Case {
        uint8_t start, target;
        int divisor;
        uint8_t after;
    };
    const Case cases[] = {
        {255, 0, 32, 247}, {0, 0, 32, 0},     {100, 0, 4, 74},   {1, 0, 32, 0},
        {0, 255, 32, 8},   {224, 255, 32, 225}, {254, 255, 32, 255}, {255, 255, 32, 255},
        {130, 128, 32, 129}, {126, 128, 1, 128},
    };
    for (const Case& c : cases) {
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            QImage image(2, 1, format);
            image.fill(QColor(c.start, c.start, c.start));
            GRAF_FadeBitmap(&image, c.divisor, c.target, c.target, c.target);
            const QRgb p = image.pixel(1, 0);
            EXPECT_EQ(qRed(p), c.after) << int(c.start) << "->" << int(c.target) << " format " << format;
            EXPECT_EQ(qGreen(p), c.after);
            EXPECT_EQ(qBlue(p), c.after);
        }
    }
    // Fading to white ends at white.
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 0));
    for (int i = 0; i < 200; ++i) GRAF_FadeBitmap(&image, 32, 255, 255, 255);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
    // Channels go to their own targets: red towards red.
    image.fill(QColor(100, 100, 100));
    GRAF_FadeBitmap(&image, 1, 200, 0, 50);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, qRgb(200, 0, 50) & 0xFFFFFFu);
    // Other formats are left alone.
    QImage indexed(1, 1, QImage::Format_RGB16);
    indexed.fill(QColor(248, 0, 0));
    const QRgb before = indexed.pixel(0, 0);
    GRAF_FadeBitmap(&indexed, 1, 0, 0, 0);
    EXPECT_EQ(indexed.pixel(0, 0), before);
}

TEST(GraphicsFunctionsTest, CharsFittingWidth)
{
    const QFont font = GRAF_MakeFont("DejaVu Sans Mono", 10, 0);
    const QFontMetrics metrics(font);
    const char* text = "0123456789012345678901234567890123456789";
    const int charWidth = metrics.horizontalAdvance(QStringLiteral("0"));
    EXPECT_EQ(GRAF_CharsFittingWidth(metrics, "x", 100), 0);
    EXPECT_EQ(GRAF_CharsFittingWidth(metrics, "", 100), 0);
    EXPECT_EQ(GRAF_CharsFittingWidth(metrics, text, 1000), 40);
    EXPECT_EQ(GRAF_CharsFittingWidth(metrics, text, 0), 0);
    const int n = GRAF_CharsFittingWidth(metrics, text, charWidth * 10);
    EXPECT_GE(n, 9);
    EXPECT_LE(n, 11);
}

}  // namespace

}  // namespace palette_files_test
