// Reference spectrum files: the saver, the loader and the buffered line reader they use.

#include "display/reference_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "script/interpreter_context.h"
#include "script/interpreter_types.h"
#include "script/scanner.h"

namespace {

// Indexed by iDataType when saving, so the order must follow the SPECTRUM_TYPE codes up to
// SPECTRUM_TYPE_TEXT.
constexpr const char* kTypeNames[] = {"unused",       "float_array",         "complex_array", "triple_array",
                                      "rdf_spectrum", "reassigned_spectrum", "text_message"};
// The same names in the same order for the loader, which stores the position of the match as
// iDataType. A change to one list must be made in the other.
constexpr const char* kTypeNameList =
    "unused,float_array,complex_array,triple_array,rdf_spectrum,reassigned_spectrum,text_message";
// Both lengths leave out the terminating zero, so the line buffers are one byte larger.
constexpr int32_t kHeaderLineLength = 299;
constexpr int32_t kDataLineLength = 511;

// --- Writing: numbers are formatted without the C library's locale, so a decimal comma set
// by anything else never reaches the file ---

void AppendFixed(std::string& text, double value, int decimals)
{
    // Room for the longest fixed form of a double: a sign, 309 digits, the point and the 9
    // decimals used at most come to 320 characters.
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    text.append(digits, result.ec == std::errc() ? result.ptr : digits);
}

// Nine significant digits are enough to read a float back exactly, whatever its magnitude.
void AppendGeneral(std::string& text, double value)
{
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9);
    text.append(digits, result.ec == std::errc() ? result.ptr : digits);
}

void AppendLine(std::string& text, const char* key, const std::string& value)
{
    text += key;
    text += value;
    text += "\r\n";
}

std::string Fixed(double value, int decimals)
{
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

// Floats the record's block holds behind its header (the trailing magic excluded), so that no
// reader or writer of rows runs past it whatever the header says.
int64_t DataFloatCapacity(const T_SPECTRUM* spectrum)
{
    // Worked in 64 bits and held at 0, so a block smaller than its header gives no room instead of
    // a negative count. With the 168-byte header, a block of 4268 bytes holds (4268 - 168 - 4) / 4
    // = 1024 floats.
    return std::max<int64_t>(0, (int64_t{spectrum->iBlockSize} - SPECTRUM_HEADER_SIZE - 4) / 4);
}

// Collects the text and writes it in large pieces; remembers a failed write.
class RefWriter {
public:
    // The handle is borrowed and stays open. Nothing is flushed on destruction, so the user must
    // call Flush before asking failed() and before closing the handle.
    explicit RefWriter(int handle) : handle_(handle) {}
    std::string& text() { return text_; }
    void FlushIfLarge()
    {
        if (text_.size() >= 65536) Flush();
    }
    void Flush()
    {
        // WriteStringToFile returns either the full length or 0, so any difference means a failed
        // write. The flag stays set, and the text is dropped even then, which keeps the buffer
        // from growing.
        if (!text_.empty() && WriteStringToFile(handle_, text_.c_str()) != static_cast<int32_t>(text_.size())) {
            failed_ = true;
        }
        text_.clear();
    }
    bool failed() const { return failed_; }

private:
    int handle_;
    std::string text_;
    bool failed_ = false;
};

// The keys must match those that ParseHeaderLine looks for. The two lines starting with a
// semicolon are skipped on loading, because ReadHeader parses only lines that begin with a small
// letter. The counts come from the caller, already limited, and "array=" has to be last since it
// ends the header for the loader.
void WriteHeader(RefWriter& out, const char* fileName, const T_SPECTRUM* spectrum, int32_t bins, int32_t comps)
{
    std::string& t = out.text();
    t += "; Saved by Telvoro\r\n";
    t += "; Original filename: \"";
    t += fileName;
    t += "\"\r\n";
    AppendLine(t, "time=", Fixed(spectrum->dblUnixTime, 6));
    const int32_t type = spectrum->iDataType;
    AppendLine(t, "type=", type >= 0 && type <= SPECTRUM_TYPE_TEXT ? kTypeNames[type] : "unknown");
    AppendLine(t, "bin_width_hz=", Fixed(spectrum->dblBinWidth_Hz, 6));
    AppendLine(t, "offset_hz=", Fixed(spectrum->dblFreqOffset_Hz, 6));
    AppendLine(t, "nr_of_bins=", std::to_string(bins));
    AppendLine(t, "comps_per_bin=", std::to_string(comps));
    AppendLine(t, "scale_unit=", std::to_string(spectrum->iScaleUnit));
    AppendLine(t, "scale_factor=", Fixed(spectrum->dblScaleFactor, 6));
    AppendLine(t, "scale_offset=", Fixed(spectrum->dblScaleOffset, 6));
    AppendLine(t, "avrg_count=", std::to_string(spectrum->iAvrgCount));
    t += "array=\r\n";
}

void WriteRows(RefWriter& out, const T_SPECTRUM* spectrum, int32_t bins, int32_t comps)
{
    const float* data = SpectrumFloats(spectrum);
    const int64_t capacity = DataFloatCapacity(spectrum);
    const bool reassigned = spectrum->iDataType == SPECTRUM_TYPE_REASSIGNED;
    for (int64_t bin = 0; bin < bins; ++bin) {
        const int64_t first = bin * comps;
        // Stops before a row that would not fit in the block, so a row is never cut short, though
        // the file can then hold fewer rows than nr_of_bins says.
        if (first + comps > capacity) break;
        std::string& t = out.text();
        for (int32_t c = 0; c < comps; ++c) {
            if (c > 0) t += ',';
            // Reassigned values keep their significant digits even when tiny: 1e-12 with 9 fixed
            // decimals would be written as 0.000000000.
            if (reassigned) {
                AppendGeneral(t, data[first + c]);
            } else {
                AppendFixed(t, data[first + c], 9);
            }
        }
        t += "\r\n";
        out.FlushIfLarge();
    }
}

// --- Reading ---

// Refills the buffer when it is exhausted; false at the end of the file.
bool FillBuffer(TBufferedFile* reader)
{
    // Refills only once every byte has been taken, so unread bytes are never overwritten.
    if (reader->iReadPos < reader->iBytesInBuffer) return true;
    if (reader->fEndOfFile || reader->iHandle < 0) return false;
    ssize_t got;
    do {
        got = read(reader->iHandle, reader->bBuffer, sizeof reader->bBuffer);
    } while (got < 0 && errno == EINTR);
    reader->iReadPos = 0;
    reader->iBytesInBuffer = got > 0 ? static_cast<int32_t>(got) : 0;
    // A read error ends the file as well. The flag is set only when a read brings nothing, so
    // bytes still in the buffer are delivered first.
    if (got <= 0) reader->fEndOfFile = true;
    return got > 0;
}

// The header fields a file may give; the defaults come from the caller's record.
struct RefHeader {
    T_SPECTRUM header;  // the caller's 168 bytes, with the parsed values
    bool hasArray = false;
};

// Unknown keys are ignored and leave the defaults in place. The parser context is released at the
// end, so a new branch must not return early.
void ParseHeaderLine(const char* line, RefHeader& parsed)
{
    T_SPECTRUM& h = parsed.header;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_EXPORT, line);
    auto value = [context]() {
        CLI_SkipChar(context, '=');
        return CLI_ParseDouble(context);
    };
    auto integer = [&value]() {
        const double v = value();
        // Limits the number before the cast, which is undefined for doubles outside the int32_t
        // range: 3e9 becomes INT32_MAX, and as a bin count that is refused later.
        return v >= 2147483647.0 ? INT32_MAX : (v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v));
    };
    if (CLI_CheckKeyword(context, "time")) {
        h.dblUnixTime = value();
    } else if (CLI_CheckKeyword(context, "type")) {
        CLI_SkipChar(context, '=');
        CLI_SkipSpaces(context);
        const int index = CLI_CheckKeywordList(context, kTypeNameList);
        // The type may be a name from the list or a plain number.
        h.iDataType = index >= 0 ? index : static_cast<int32_t>(CLI_ParseDouble(context));
    } else if (CLI_CheckKeyword(context, "bin_width_hz")) {
        h.dblBinWidth_Hz = value();
    } else if (CLI_CheckKeyword(context, "offset_hz")) {
        h.dblFreqOffset_Hz = value();
    } else if (CLI_CheckKeyword(context, "nr_of_bins") || CLI_CheckKeyword(context, "iNrOfBins")) {
        h.iNrOfBins = integer();
    } else if (CLI_CheckKeyword(context, "comps_per_bin") || CLI_CheckKeyword(context, "iCompsPerBin")) {
        const int32_t comps = integer();
        h.iCompsPerBin = comps < 1 ? 0 : std::min(comps, SPECTRUM_MAX_COMPONENTS);
    } else if (CLI_CheckKeyword(context, "scale_unit")) {
        h.iScaleUnit = integer();
    } else if (CLI_CheckKeyword(context, "scale_factor")) {
        h.dblScaleFactor = value();
    } else if (CLI_CheckKeyword(context, "scale_offset")) {
        h.dblScaleOffset = value();
    } else if (CLI_CheckKeyword(context, "avrg_count")) {
        h.iAvrgCount = integer();
    } else if (CLI_CheckKeyword(context, "array")) {
        parsed.hasArray = true;
    }
    CLI_ReleaseContext(context);
}

// Header lines up to "array", the end of the file or ten empty lines in a row.
void ReadHeader(TBufferedFile* reader, RefHeader& parsed)
{
    char line[kHeaderLineLength + 1];
    int emptyLines = 0;
    while (!parsed.hasArray && emptyLines < 10) {
        const int32_t length = TBufferedFile_ReadLine(reader, kHeaderLineLength, line);
        if (length <= 0) {
            // The end flag counts only together with an empty result, because a last line without
            // a line end arrives with the flag already set and still has to be parsed.
            if (reader->fEndOfFile) return;
            ++emptyLines;
            continue;
        }
        emptyLines = 0;
        // All keys start with a small letter, so this passes over comment lines.
        if (line[0] >= 'a' && line[0] <= 'z') ParseHeaderLine(line, parsed);
    }
}

// Up to n numbers separated by commas or blanks into the destination; stops at the first
// text that is no number.
void ParseNumbers(const char* text, float* destination, int32_t n)
{
    // std::from_chars ignores the locale, as the writer does, but accepts neither leading blanks
    // nor a plus sign, so both are skipped like commas. With n = 3, "1.5, +2 x" stores 1.5 and 2
    // and leaves the third value untouched.
    const char* end = text + std::strlen(text);
    for (int32_t i = 0; i < n; ++i) {
        while (text < end && (*text == ' ' || *text == '\t' || *text == ',' || *text == '+')) ++text;
        double value = 0.0;
        const auto result = std::from_chars(text, end, value);
        if (result.ec != std::errc()) return;
        destination[i] = static_cast<float>(value);
        text = result.ptr;
    }
}

// One line per bin; an empty line leaves its bin as it was.
void ReadRows(TBufferedFile* reader, T_SPECTRUM* spectrum)
{
    const bool reassigned = spectrum->iDataType == SPECTRUM_TYPE_REASSIGNED;
    // A reassigned record has iCompsPerBin 1 after SettleShape, yet each of its bins takes three
    // floats.
    const int32_t stride = reassigned ? 3 : spectrum->iCompsPerBin;
    const int64_t capacity = DataFloatCapacity(spectrum);
    float* data = SpectrumFloats(spectrum);
    char line[kDataLineLength + 1];
    for (int64_t bin = 0; bin < spectrum->iNrOfBins; ++bin) {
        const int32_t length = TBufferedFile_ReadLine(reader, kDataLineLength, line);
        // Bins without a row keep what the record held. The closing "end" line does no harm when
        // rows run short, as it does not parse as a number.
        if (length <= 0 && reader->fEndOfFile) return;
        const int64_t first = bin * stride;
        if (first + stride > capacity) return;
        if (length > 0) ParseNumbers(line, data + first, stride);
    }
}

// The file's shape after "array": what the record must look like to take its rows.
void SettleShape(T_SPECTRUM& h)
{
    // The saver writes 3 components for a reassigned spectrum, while its record is shaped with 1.
    // This must be settled before the shapes are compared, or a matching record would look
    // different.
    if (h.iDataType == SPECTRUM_TYPE_REASSIGNED) h.iCompsPerBin = 1;
    // Without a type in the file, two components per bin mean complex data and any other count
    // means real data.
    if (h.iDataType == SPECTRUM_TYPE_UNUSED) {
        h.iDataType = h.iCompsPerBin == 2 ? SPECTRUM_TYPE_COMPLEX : SPECTRUM_TYPE_REAL;
    }
}

}  // namespace

// Must run before any other call on the reader. The handle of -1 makes reads deliver nothing until
// a file is opened, and the equal positions force a fill on the first read.
int TBufferedFile_Init(TBufferedFile* reader)
{
    reader->iHandle = -1;
    reader->fEndOfFile = false;
    reader->iReadPos = 0;
    reader->iBytesInBuffer = 0;
    return 0;
}

// Copies across as many refills as needed; fewer than n bytes come back only at the end of the
// file, after a read error or without an open file.
int32_t TBufferedFile_Read(TBufferedFile* reader, int32_t n, void* destination)
{
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < n && FillBuffer(reader)) {
        const int32_t chunk = std::min(n - delivered, reader->iBytesInBuffer - reader->iReadPos);
        std::memcpy(out + delivered, reader->bBuffer + reader->iReadPos, static_cast<size_t>(chunk));
        reader->iReadPos += chunk;
        delivered += chunk;
    }
    return delivered;
}

// The destination needs n + 1 bytes. Returns -1 without a file, leaving the destination as it was,
// and 0 both for an empty line and at the end, which callers tell apart by fEndOfFile. The rest of
// a line longer than n comes with the next call.
int32_t TBufferedFile_ReadLine(TBufferedFile* reader, int32_t n, char* destination)
{
    if (reader->iHandle < 0) return -1;
    int32_t stored = 0;
    while (stored < n && FillBuffer(reader)) {
        const uint8_t byte = reader->bBuffer[reader->iReadPos++];
        // After a CR the buffer is refilled if it is used up, so an LF that opens the next block
        // still belongs to the same line end.
        if (byte == '\r' || byte == '\n') {
            // CR LF is one line end; a lone LF (files written on Linux) is one too.
            if (byte == '\r' && FillBuffer(reader) && reader->bBuffer[reader->iReadPos] == '\n') ++reader->iReadPos;
            break;
        }
        destination[stored++] = static_cast<char>(byte);
    }
    destination[stored] = '\0';
    return stored;
}

// Goes on after partial writes and signals until all is written. The result is the full length or
// 0, never a part; empty text gives 0 too.
int32_t WriteStringToFile(int handle, const char* text)
{
    if (handle < 0 || text == nullptr) return 0;
    const size_t length = std::strlen(text);
    size_t written = 0;
    while (written < length) {
        const ssize_t n = write(handle, text + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        written += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(written);
}

bool SaveSpectrumToRefFile(const char* fileName, const T_SPECTRUM* spectrum)
{
    if (fileName == nullptr || !IsValidSpectrum(spectrum)) return false;
    const int handle = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0) return false;
    const bool reassigned = spectrum->iDataType == SPECTRUM_TYPE_REASSIGNED;
    const int32_t bins = std::clamp(spectrum->iNrOfBins, 0, SPECTRUM_MAX_BINS);
    // The components per row of the file, not those of the record: a reassigned bin is written as
    // its three floats.
    const int32_t comps = reassigned ? 3 : std::clamp(spectrum->iCompsPerBin, 1, SPECTRUM_MAX_COMPONENTS);
    RefWriter out(handle);
    WriteHeader(out, fileName, spectrum, bins, comps);
    WriteRows(out, spectrum, bins, comps);
    out.text() += "end\r\n";
    out.Flush();
    // Closed before the result is put together, so the handle is released even after a failed
    // write. The result of close counts because some file systems report a write error only then.
    const bool closed = close(handle) == 0;
    return !out.failed() && closed;
}

// The record is passed in and out: when the file has another shape, the old record is deleted and
// *spectrum points to a new one, so other pointers to the old record must not be used afterwards.
bool LoadSpectrumFromRefFile(const char* fileName, T_SPECTRUM** spectrum)
{
    if (fileName == nullptr || spectrum == nullptr || *spectrum == nullptr) return false;
    TBufferedFile reader;
    TBufferedFile_Init(&reader);
    reader.iHandle = open(fileName, O_RDONLY | O_CLOEXEC);
    if (reader.iHandle < 0) return false;
    RefHeader parsed;
    // Fields the file does not give keep the caller's values, including the bin count. Components
    // and type are reset below, so that they come from the file or from SettleShape.
    std::memcpy(&parsed.header, *spectrum, SPECTRUM_HEADER_SIZE);
    parsed.header.iCompsPerBin = 1;
    parsed.header.iDataType = SPECTRUM_TYPE_UNUSED;
    ReadHeader(&reader, parsed);
    bool ok = true;
    if (parsed.hasArray) {
        T_SPECTRUM& h = parsed.header;
        SettleShape(h);
        // A bin count that no record can hold would leave the rows without room: refuse the
        // file rather than shape a record that does not match it.
        if (h.iNrOfBins < 0 || h.iNrOfBins > SPECTRUM_MAX_BINS) {
            ok = false;
        } else {
            T_SPECTRUM* record = *spectrum;
            // A record of the right shape is filled in place. Otherwise the new one is made and
            // checked first, and the old one is deleted only after that, so a failed allocation
            // leaves the caller's record intact.
            if (record->iDataType != h.iDataType || record->iCompsPerBin != h.iCompsPerBin ||
                record->iNrOfBins != h.iNrOfBins) {
                T_SPECTRUM* fresh = NewSpectrum(h.iDataType, h.iCompsPerBin, h.iNrOfBins);
                if (!IsValidSpectrum(fresh)) {
                    DeleteSpectrum(&fresh);
                    ok = false;
                } else {
                    DeleteSpectrum(spectrum);
                    *spectrum = record = fresh;
                }
            }
            if (ok) {
                // The header's values, but never its shape: that is the record's own.
                const int32_t bins = record->iNrOfBins, comps = record->iCompsPerBin, type = record->iDataType;
                // The first 16 bytes stay the record's own. The three shape fields are put back
                // before ReadRows, which takes its bounds and stride from them.
                std::memcpy(reinterpret_cast<uint8_t*>(record) + 16, reinterpret_cast<const uint8_t*>(&h) + 16,
                            SPECTRUM_HEADER_SIZE - 16);
                record->iNrOfBins = bins;
                record->iCompsPerBin = comps;
                record->iDataType = type;
                ReadRows(&reader, record);
            }
        }
    }
    // Every path after a successful open ends here, so the handle is closed for refused files too.
    close(reader.iHandle);
    return ok;
}
