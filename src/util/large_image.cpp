// Large images in large pages; see large_image.h.
#include "util/large_image.h"

#include <cstdint>
#include <cstdlib>

#include "util/large_pages.h"

namespace {

// Puts the pixels of images in the three 4-byte formats into large pages, and falls back to
// QImage's own allocation for everything that doesn't qualify or can't be allocated. FreePixels
// goes to the image as its cleanup, so the block is released with the last image sharing it.
bool Is32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

void FreePixels(void* pixels)
{
    std::free(pixels);
}

}  // namespace

QImage UTL_MakeLargeImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || !Is32Bit(format)) return QImage(width, height, format);
    const size_t bytesPerLine = static_cast<size_t>(width) * 4;
    const size_t bytes = bytesPerLine * static_cast<size_t>(height);
    // 1024 x 512 pixels make 4096 * 512 = 2,097,152 bytes, exactly one large page, and qualify;
    // 1024 x 511 don't.
    if (bytes < UTL_LARGE_PAGE_BYTES || bytesPerLine > static_cast<size_t>(INT32_MAX)) {
        return QImage(width, height, format);
    }
    void* pixels = UTL_AllocateLargePages(bytes);
    if (pixels == nullptr) return QImage(width, height, format);
    QImage image(static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(bytesPerLine), format,
                 FreePixels, pixels);
    if (image.isNull()) std::free(pixels);  // Qt takes the cleanup only with the image
    return image;
}
