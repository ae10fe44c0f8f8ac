// Conversion between the colour values kept in records and files (Windows order 0x00BBGGRR,
// red in the lowest byte) and Qt's QRgb (0xAARRGGBB). Pixels are written through these two
// helpers only, so the byte order is decided in one place.
#pragma once

#include <QtGui/qrgb.h>

#include <cstdint>

// An opaque QRgb of a colour value; the top byte of the colour value is ignored.
QRgb UTL_ColorRefToQRgb(uint32_t colorRef);

// The colour value of a QRgb; alpha is dropped, the top byte is 0.
uint32_t UTL_QRgbToColorRef(QRgb rgb);
