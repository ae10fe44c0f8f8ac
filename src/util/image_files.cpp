// BMP through Qt's own reader and writer, JPEG through libjpeg(-turbo), PNG through libpng.
//
// Both libraries leave an error by a long jump. The functions that set the jump point hold
// only plain data (no object with a destructor lives across setjmp); images are prepared
// before and wrapped after them.
#include "util/image_files.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <jpeglib.h>
#include <png.h>

#include "util/png_deflate.h"

// Loads and saves pictures, choosing the format by the file extension. IMG_SaveBitmap and
// IMG_LoadBitmap pick the format and leave a message about the outcome in one shared static text,
// which the next reported result overwrites. The JPEG functions return only success or failure and
// leave the message to those two, while IMG_SavePng sets its own. Saving a PNG counts the colours,
// deflates all rows in memory and only then creates the file, where libpng writes the headers
// around the finished data.
char IMG_StatusText[IMG_STATUS_TEXT_SIZE] = "not called yet";

namespace {

void SetStatus(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(IMG_StatusText, sizeof IMG_StatusText, format, args);  // cut to fit
    va_end(args);
}

// The extension from the name's last '.', or null when there is none.
const char* Extension(const char* fileName)
{
    // The dot belongs to the result, which is why callers compare with ".bmp" and not "bmp".
    return fileName != nullptr ? std::strrchr(fileName, '.') : nullptr;
}

// Folds only the letters A to Z, independent of the locale. Both texts must end together, so ".jp"
// does not equal ".jpg".
bool SameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// These formats keep a pixel in one 32-bit word with red, green and blue in the same bits, so the
// encoders can read their rows directly. The top byte differs in meaning and is not used.
bool Is32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// --- JPEG ---

struct JpegError {
    jpeg_error_mgr manager;  // first, so the library's pointer is also ours
    jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the whole process.
// The cast is valid because the manager is the first member of JpegError.
void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Decodes into rows of blue, green, red, filler (the memory order of 32-bit RGB pixels).
// Returns the malloc'ed pixels (stride width * 4) or null.
unsigned char* DecodeJpeg(FILE* file, int* width, int* height)
{
    jpeg_decompress_struct info;
    JpegError error;
    // Volatile because it is assigned after setjmp: without it the value is indeterminate after a
    // long jump, and the error branch might free the wrong address or none.
    unsigned char* volatile pixels = nullptr;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    // A libjpeg error in any call below lands here a second time with a nonzero result. The
    // pointer is still null when the error came before the allocation, and free accepts that.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which sets a default output colour space, and
    // starting the decompression, which fixes it. The library then delivers 4 bytes per pixel, so
    // no conversion is needed for the QImage.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // Computed as size_t so that the product with the height is not done in int. A width of 100
    // gives rows of 400 bytes.
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    pixels = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // The library advances output_scanline itself with each row delivered; the row address is
    // derived from it, so there is no counter of its own to keep in step.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    // This call can still raise an error. The pixels belong to this function until it returns, and
    // the error branch then frees them.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// Encodes rows of 32-bit RGB pixels (blue, green, red, filler in memory).
bool EncodeJpeg(FILE* file, const unsigned char* pixels, int width, int height, size_t stride,
                int quality)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    // Only the library's own memory is released here. The file and the pixels belong to the
    // caller.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // Derives its settings from in_color_space, so that must be set before. It also resets the DCT
    // method and quality, so those two must follow.
    jpeg_set_defaults(&info);
    info.dct_method = JDCT_FLOAT;
    // TRUE limits the quantisation values to 255, which keeps the file readable for baseline
    // decoders even at low quality.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The library's row type is not const although the encoder only reads the rows, hence the
        // cast.
        JSAMPROW row = const_cast<unsigned char*>(pixels + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what is still buffered and the end marker; without it the file would be
    // incomplete.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// --- PNG ---

constexpr uint32_t kEmptyRow = 0xFFFFFFFFu;  // no pixel has it: colours have 24 bits

// The colours of a picture of at most 256 colours, found in one pass that stops at the 257th.
struct ColourTable {
    static constexpr int kSlots = 1024;  // four times the most colours kept: short probes
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint32_t keys[kSlots];
    uint8_t index[kSlots];
    uint32_t colours[256];
    int count = 0;

    // Filling with 0xFF bytes makes each key equal kEmpty. The index and colour arrays stay unset,
    // which is harmless because they are read only for entries already stored.
    ColourTable() { std::memset(keys, 0xFF, sizeof keys); }

    // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023: colour 1 gives
    // 2654435761 >> 22 = 632. The shift and kSlots belong together; changing one alone would leave
    // slots unused or index past the arrays.
    static int Slot(uint32_t rgb) { return static_cast<int>((rgb * 2654435761u) >> 22); }

    // The colour's index; -1 when it is new and the table is full.
    int Find(uint32_t rgb)
    {
        int s = Slot(rgb);
        // Tries the following slots, wrapping at the end by the mask, which needs kSlots to be a
        // power of two. The loop ends because at most 256 of the 1024 slots are ever taken.
        while (keys[s] != kEmpty) {
            if (keys[s] == rgb) return index[s];
            s = (s + 1) & (kSlots - 1);
        }
        // Tested only after the search, so that a full table still finds the colours it holds.
        if (count == 256) return -1;
        keys[s] = rgb;
        // At this point count is at most 255, so it fits the byte.
        index[s] = static_cast<uint8_t>(count);
        colours[count] = rgb;
        return count++;
    }
};

// Builds the table of a 32-bit image; false when it holds more than 256 colours.
bool CollectColours(const QImage& image, ColourTable* table)
{
    for (int y = 0; y < image.height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint32_t last = kEmptyRow;
        for (int x = 0; x < image.width(); ++x) {
            // Drops the top byte, so pixels that differ only there count as one colour.
            const uint32_t rgb = row[x] & 0xFFFFFFu;
            // Neighbouring pixels are often equal, and this saves the table search for them. The
            // start value has bits above the 24 of a colour, so the first pixel of a row is never
            // skipped.
            if (rgb == last) continue;
            if (table->Find(rgb) < 0) return false;
            last = rgb;
        }
    }
    return true;
}

// Borrows all three pointers; IMG_SavePng owns what they point to and keeps it until the file is
// written. The message is filled by PngError and reaches the status text from there.
struct PngJob {
    const QImage* image;     // 32-bit pixels
    ColourTable* palette;    // null: 24-bit RGB
    const std::vector<T_PngPiece>* data;  // the deflated rows, in pieces
    char message[128];
};

void PngError(png_structp png, png_const_charp message)
{
    PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
    // The text is copied, cut to 127 characters, because the jump leaves the library function that
    // supplied it.
    std::snprintf(job->message, sizeof job->message, "%s", message);
    // libpng does not allow its error function to return, so control goes to the setjmp in
    // EncodePng.
    png_longjmp(png, 1);
}

// Warnings are dropped and the encoding goes on; libpng's default would print them.
void PngWarning(png_structp, png_const_charp) {}

void IndexRow(const QImage& image, int y, ColourTable* table, unsigned char* out)
{
    const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    uint32_t last = kEmptyRow;
    uint8_t lastIndex = 0;
    for (int x = 0; x < image.width(); ++x) {
        const uint32_t rgb = row[x] & 0xFFFFFFu;
        if (rgb != last) {
            // CollectColours has entered each colour of this image before, so Find neither returns
            // -1 nor adds anything. As the table is only read here, rows can be indexed on several
            // threads at once.
            lastIndex = static_cast<uint8_t>(table->Find(rgb));
            last = rgb;
        }
        out[x] = lastIndex;
    }
}

// The rows of the picture filtered as PNG stores them and deflated at the fastest level, with
// one fixed filter rather than the adaptive choice per row, which tries all five filters on
// every row: palette indices unfiltered, RGB with each byte less the one of the pixel before.
bool DeflateRows(const PngJob& job, std::vector<T_PngPiece>* data)
{
    const QImage& image = *job.image;
    const int width = image.width();
    ColourTable* palette = job.palette;
    if (palette != nullptr) {
        // The row size passed is that of the pixels alone; the callback writes one byte more, the
        // filter type that PNG puts before each row.
        return IMG_DeflatePngRows(image.height(), static_cast<size_t>(width), 1, [&image, palette](int y, unsigned char* out) {
            out[0] = PNG_FILTER_VALUE_NONE;
            IndexRow(image, y, palette, out + 1);
        }, data);
    }
    return IMG_DeflatePngRows(image.height(), static_cast<size_t>(width) * 3, 1, [&image, width](int y, unsigned char* out) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        *out++ = PNG_FILTER_VALUE_SUB;
        // For the first pixel PNG takes the missing left neighbour as 0, so it is stored
        // unchanged.
        uint32_t before = 0;
        for (int x = 0; x < width; ++x) {
            // Differences are taken per channel modulo 256, as the cast keeps only the low byte:
            // 0x102030 after 0x0F2131 gives 01, FF, FF. The top byte of the pixel therefore needs
            // no mask.
            const uint32_t p = row[x];
            *out++ = static_cast<unsigned char>((p >> 16) - (before >> 16));
            *out++ = static_cast<unsigned char>((p >> 8) - (before >> 8));
            *out++ = static_cast<unsigned char>(p - before);
            before = p;
        }
    }, data);
}

bool EncodePng(FILE* file, PngJob* job)
{
    // Hands the job to libpng as its error pointer, which is how PngError finds the message
    // buffer.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Errors of the libpng calls below return here, with the message already in the job. Both
    // structures are released; the file stays open for the caller to close.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const QImage& image = *job->image;
    const png_uint_32 width = static_cast<png_uint_32>(image.width());
    const png_uint_32 height = static_cast<png_uint_32>(image.height());
    if (job->palette != nullptr) {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color colours[256];
        for (int i = 0; i < job->palette->count; ++i) {
            const uint32_t rgb = job->palette->colours[i];
            colours[i].red = static_cast<png_byte>(rgb >> 16);
            colours[i].green = static_cast<png_byte>(rgb >> 8);
            colours[i].blue = static_cast<png_byte>(rgb);
        }
        // Only the colours in use are written. Their order is that of the table, which must match
        // the indices IndexRow put into the rows.
        png_set_PLTE(png, info, colours, job->palette->count);
    } else {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    // Writes the signature, the header and the palette, which has to come before the picture data.
    png_write_info(png, info);
    // The rows were filtered and deflated beforehand (on several threads); libpng writes them
    // as they are.
    static const png_byte kIdat[5] = "IDAT";
    static const png_byte kIend[5] = "IEND";
    // png_write_chunk adds the length and checksum of each chunk. Readers join the chunks into one
    // compressed stream, so the pieces must be written in their order.
    for (const T_PngPiece& piece : *job->data) png_write_chunk(png, kIdat, piece.bytes.get(), piece.size);
    // The end chunk is written by hand because png_write_end expects the picture data to have
    // passed through libpng's own row functions.
    png_write_chunk(png, kIend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int IMG_LoadJpeg(const char* fileName, QImage* image)
{
    // The image is needed beforehand too, since its current pixel format decides the format of the
    // result.
    if (fileName == nullptr || image == nullptr) return 0;
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return 0;
    int width = 0, height = 0;
    unsigned char* pixels = DecodeJpeg(file, &width, &height);
    // Closed before the result is looked at, so that a failed decode does not leave the file open.
    std::fclose(file);
    if (pixels == nullptr) return 0;
    // Takes the decoder's buffer without copying it and frees it with std::free when the last
    // QImage using it goes away. The row length must equal the stride DecodeJpeg used.
    QImage decoded(pixels, width, height, width * 4, QImage::Format_RGB32, std::free, pixels);
    // Read before the image is overwritten. A caller holding a 15-, 16- or 24-bit image gets that
    // format back; for other formats, or an empty image, the result has 32 bits.
    const QImage::Format wanted = image->format();
    if (wanted == QImage::Format_RGB555 || wanted == QImage::Format_RGB16 ||
        wanted == QImage::Format_RGB888) {
        *image = decoded.convertToFormat(wanted);
    } else {
        *image = decoded.copy();  // owns its pixels; the library's buffer goes with `decoded`
    }
    return image->isNull() ? 0 : 1;
}

int IMG_SaveJpeg(const char* fileName, int quality, const QImage& image)
{
    if (fileName == nullptr || image.isNull()) return 0;
    const QImage rgb = Is32Bit(image.format()) ? image : image.convertToFormat(QImage::Format_RGB32);
    FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) return 0;
    const bool written = EncodeJpeg(file, rgb.constBits(), rgb.width(), rgb.height(),
                                    static_cast<size_t>(rgb.bytesPerLine()), quality);
    // Closing flushes the last buffered bytes, so a full disk may show only here. It stands on its
    // own line so that the file is closed even when the encoding failed.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 1 : 0;
}

int IMG_SavePng(const char* fileName, int /*quality*/, const QImage& image)
{
    // A null image has width and height 0 and is refused here as well.
    if (image.width() <= 0 || image.height() <= 0) {
        SetStatus("Error saving PNG file : bad size");
        return 0;
    }
    QImage rgb;
    if (Is32Bit(image.format())) {
        rgb = image;  // shares the pixels
    } else if (image.format() == QImage::Format_RGB555 || image.format() == QImage::Format_RGB16) {
        // The later steps read each row as 32-bit words, so pictures with 16-bit pixels are
        // widened first.
        rgb = image.convertToFormat(QImage::Format_RGB32);
        if (rgb.isNull()) {
            SetStatus("Error saving PNG file : low memory");
            return 0;
        }
    } else {
        SetStatus("Error saving PNG file : pixel format not supported");
        return 0;
    }
    // Some 6 KB, allocated without exceptions so that a shortage of memory becomes a status text.
    std::unique_ptr<ColourTable> table(new (std::nothrow) ColourTable);
    std::vector<T_PngPiece> data;
    // With more than 256 colours the palette is null and the picture is written as 24-bit RGB; the
    // partly filled table is then ignored.
    PngJob job{&rgb, table != nullptr && CollectColours(rgb, table.get()) ? table.get() : nullptr, &data, ""};
    // Runs before the file is created, so a failure here leaves an existing file of that name as
    // it was.
    if (table == nullptr || !DeflateRows(job, &data)) {
        SetStatus("Error saving PNG file : low memory");
        return 0;
    }
    FILE* file = fileName != nullptr ? std::fopen(fileName, "wb") : nullptr;
    bool written = false;
    if (file == nullptr) {
        std::snprintf(job.message, sizeof job.message, "cannot create \"%s\"",
                      fileName != nullptr ? fileName : "");
    } else {
        written = EncodePng(file, &job);
        // The file is closed in either case. The message is replaced only when the encoder had
        // succeeded, so that an earlier error text is not lost.
        if (std::fclose(file) != 0 && written) {
            written = false;
            std::snprintf(job.message, sizeof job.message, "write error");
        }
    }
    if (!written) {
        SetStatus("Error saving PNG file : %s", job.message);
        return 0;
    }
    SetStatus("saved as PNG file");
    return 1;
}

int IMG_SaveBitmap(const char* fileName, const QImage& image, int quality)
{
    const char* extension = Extension(fileName);
    if (extension == nullptr) {
        SetStatus("Error: No extension in \"%s\"", fileName != nullptr ? fileName : "");
        return 0;
    }
    if (SameText(extension, ".bmp")) {
        if (!image.save(QString::fromUtf8(fileName), "BMP")) {
            SetStatus("Error saving BMP file");
            return 0;
        }
        SetStatus("saved as BMP file");
        return 1;
    }
    // Returns directly because IMG_SavePng has already set the status text; the JPEG branch below
    // has to set it itself.
    if (SameText(extension, ".png")) return IMG_SavePng(fileName, quality, image);
    if (SameText(extension, ".jpg") || SameText(extension, ".jpeg")) {
        if (IMG_SaveJpeg(fileName, quality, image) != 0) {
            SetStatus("saved as JPEG file");
            return 1;
        }
        SetStatus("Error saving JPEG file");
        return 0;
    }
    SetStatus("Error encoding image: Extension \"%s\" unknown !", extension);
    return 0;
}

int IMG_LoadBitmap(const char* fileName, QImage* image)
{
    const char* extension = Extension(fileName);
    if (extension == nullptr) {
        SetStatus("Error: No extension in \"%s\"", fileName != nullptr ? fileName : "");
        return 0;
    }
    if (SameText(extension, ".bmp")) {
        const QString name = QString::fromUtf8(fileName);
        // Checked apart from loading so that a missing file and an unreadable one give different
        // messages.
        if (!QFileInfo::exists(name)) {
            SetStatus("File \"%s\" not found", fileName);
            return 0;
        }
        // Loading into a local image keeps the caller's picture unchanged when the file cannot be
        // read.
        QImage loaded;
        if (image == nullptr || !loaded.load(name, "BMP")) {
            SetStatus("Error loading BMP file");
            return 0;
        }
        *image = loaded;
        SetStatus("loaded BMP file");
        return 1;
    }
    if (SameText(extension, ".jpg") || SameText(extension, ".jpeg")) {
        // A null image needs no check here, as IMG_LoadJpeg returns 0 for it.
        if (IMG_LoadJpeg(fileName, image) != 0) {
            SetStatus("loaded JPEG file");
            return 1;
        }
        SetStatus("Error reading JPEG file");
        return 0;
    }
    SetStatus("Error encoding image: Extension \"%s\" unknown !", extension);
    return 0;
}
