// The one pair of helpers that converts colours between the Windows colour values kept in the
// settings and files (0x00BBGGRR, red in the low byte) and Qt's QRgb (0xAARRGGBB) used where
// pixels are written. Nothing else in the program converts colours.
#pragma once

#include <QRgb>

#include <cstdint>

// A Windows colour value as an opaque QRgb. The top byte of the value is ignored.
inline QRgb UTL_WinColorToQRgb(int32_t color)
{
    const uint32_t c = static_cast<uint32_t>(color);
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// A QRgb as a Windows colour value; the alpha channel is dropped.
inline int32_t UTL_QRgbToWinColor(QRgb rgb)
{
    return static_cast<int32_t>(static_cast<uint32_t>(qRed(rgb)) |
                                (static_cast<uint32_t>(qGreen(rgb)) << 8) |
                                (static_cast<uint32_t>(qBlue(rgb)) << 16));
}
