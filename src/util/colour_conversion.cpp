// Colour values <-> QRgb.
#include "util/colour_conversion.h"

QRgb UTL_ColorRefToQRgb(uint32_t colorRef)
{
    const int red = static_cast<int>(colorRef & 0xFF);
    const int green = static_cast<int>((colorRef >> 8) & 0xFF);
    const int blue = static_cast<int>((colorRef >> 16) & 0xFF);
    return qRgb(red, green, blue);
}

uint32_t UTL_QRgbToColorRef(QRgb rgb)
{
    return static_cast<uint32_t>(qRed(rgb)) | (static_cast<uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<uint32_t>(qBlue(rgb)) << 16);
}
