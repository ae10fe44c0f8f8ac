// Compares a drawn image pixel for pixel with a PNG fixture under tests/fixtures/. A missing
// fixture or any differing pixel fails the test and saves the drawn image in the test's
// temporary folder; after an intended change of the drawing, look at it and copy it over the
// fixture.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>

namespace display_test {

// fixture: the path below tests/fixtures/; savedName: the file name for the drawn image.
inline void ExpectImageMatchesFixture(const QImage& drawn, const std::string& fixture, const std::string& savedName)
{
    const std::string actualPath = testing::TempDir() + savedName;
    const std::string fixturePath = std::string(TELVORO_FIXTURES_DIR) + "/" + fixture;
    const QImage expected = QImage(QString::fromStdString(fixturePath)).convertToFormat(QImage::Format_RGB32);
    if (expected.size() != drawn.size()) {
        drawn.save(QString::fromStdString(actualPath), "PNG");
        ADD_FAILURE() << "no fixture of " << drawn.width() << " x " << drawn.height() << " at " << fixturePath
                      << "; drawn: " << actualPath;
        return;
    }
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if ((drawn.pixel(x, y) & 0xFFFFFF) == (expected.pixel(x, y) & 0xFFFFFF)) continue;
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing != 0) drawn.save(QString::fromStdString(actualPath), "PNG");
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << "); drawn: " << actualPath;
}

}  // namespace display_test
