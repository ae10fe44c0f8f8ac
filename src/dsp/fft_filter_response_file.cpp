// Reading and writing the FFT filters' response files (".frs").
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dsp/fft_filter_response.h"
#include "platform/atomic_file.h"
#include "platform/instance_info.h"

namespace {

// Saves an FFT filter's response record as text and loads it back. Loading takes header values
// until the array line, then bounds the point count, derives the FFT size and fills the curves, so
// length and options must stand before the array. Saving builds the whole text in memory before it
// replaces the file. Both resolve the configured name the same way and work on a record the caller
// owns.
constexpr int kLineSize = 300;  // a line of at most 299 characters and its terminator

// Closes the file when the reader leaves.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Parses a number at the cursor (blanks and a '+' before it allowed) in the C format whatever
// the locale; advances the cursor behind it. False when no number is there.
bool ParseNumber(const char** cursor, double* value)
{
    // Works on a copy of the cursor, so a failed parse leaves the caller's position unchanged: in
    // ",0.5,1" the first value fails, the cursor still stands on the comma, and 0.5 is read as the
    // next value.
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    const char* end = p + std::strlen(p);
    const auto result = std::from_chars(p, end, *value);
    if (result.ec != std::errc()) return false;
    *cursor = result.ptr;
    return true;
}

// Reads one line into buffer without its line end; false at the end of the file.
bool ReadLine(FILE* f, char* buffer)
{
    if (std::fgets(buffer, kLineSize, f) == nullptr) return false;
    size_t n = std::strlen(buffer);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = '\0';
    return true;
}

// The order must match the name table in MatchKey, whose index is cast to this type; kNone comes
// last and doubles as the number of names.
enum HeaderKey { kType, kOptions, kLength, kFc, kBw, kSw, kShift, kInvFrom, kInvTo, kArray, kNone };

HeaderKey MatchKey(const char* line, const char** after)
{
    static const char* const names[] = {"filter_type", "options", "resp_length", "fc_hz", "bw_hz",
                                        "sw_hz", "fshift_hz", "inv_from_hz", "inv_to_hz", "array"};
    // Compares prefixes without looking at what follows the name. No name is the start of another,
    // so the table order does not decide the match.
    for (int k = 0; k < kNone; ++k) {
        const size_t n = std::strlen(names[k]);
        if (std::strncmp(line, names[k], n) == 0) {
            *after = line + n;
            return static_cast<HeaderKey>(k);
        }
    }
    return kNone;
}

int32_t Truncated(double v)
{
    // Casting a double outside the int32_t range is undefined. The test is negated so that NaN
    // also gives 0; 12.9 becomes 12.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

std::string FFTFILT_ResolvePath(const char* configured)
{
    std::string path = configured != nullptr ? configured : "";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // An empty name stays empty and an absolute one is kept. With the folder "/data", "a\b.frs"
    // becomes "/data/a/b.frs".
    if (!path.empty() && path[0] != '/') {
        std::string folder = APP_DataFilesDirectory();
        if (!folder.empty()) {
            if (folder.back() != '/') folder += '/';
            path = folder + path;
        }
    }
    return path;
}

int FFTFILT_ReadResponseFile(const char* path, T_FftFilterResponse* r)
{
    if (path == nullptr || path[0] == '\0' || r == nullptr) return 0;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(FFTFILT_ResolvePath(path).c_str(), "rb"));
    if (!file) return 0;
    FILE* f = file.get();
    char line[kLineSize];
    bool arrayFound = false;
    int idle = 0;
    // Ten empty lines in a row, or the end of the file, end the search and leave the curves and
    // FftSize as they were.
    while (!arrayFound && idle < 10) {
        if (!ReadLine(f, line)) break;
        if (line[0] == '\0') {
            ++idle;
            continue;
        }
        idle = 0;
        if (line[0] < 'a' || line[0] > 'z') continue;
        const char* p = nullptr;
        const HeaderKey key = MatchKey(line, &p);
        if (key == kNone) continue;
        if (key == kArray) {
            arrayFound = true;
            break;
        }
        if (*p == '=') ++p;
        double v = 0.0;
        if (!ParseNumber(&p, &v)) continue;
        switch (key) {
            case kType: r->FilterType = Truncated(v); break;
            // The writer prints the options as signed, so 0x80000001 is stored as -2147483647 and
            // the cast restores the same bits.
            case kOptions: r->Options = static_cast<uint32_t>(Truncated(v)); break;
            case kLength: r->NumPoints = Truncated(v); break;
            case kFc: r->CenterFreq = v; break;
            case kBw: r->Bandwidth = v; break;
            case kSw: r->SlopeWidth = v; break;
            case kShift: r->FreqShift = v; break;
            case kInvFrom: r->InvertFrom = v; break;
            case kInvTo: r->InvertTo = v; break;
            default: break;
        }
    }
    if (arrayFound) {
        if (r->NumPoints > FFTFILT_MAX_RESPONSE_POINTS) r->NumPoints = FFTFILT_MAX_RESPONSE_POINTS;
        if (r->NumPoints < 0) r->NumPoints = 0;
        const int length = r->NumPoints;
        const bool complex = (r->Options & 0x300u) != 0;
        // Finds the smallest power of two, from 16 up, that fits the points: complex filters have
        // one per bin, others half the size plus one. So 1025 points give 2048, but 1024 complex
        // points give 1024.
        int n = 16;
        while (complex ? n < length : n < 2 * length - 2) n *= 2;
        r->FftSize = n;
        for (int i = 0; i < length; ++i) {
            if (!ReadLine(f, line)) break;
            if (line[0] == '\0') continue;
            const char* p = line;
            double v = 0.0;
            r->ResponseRe[i] = ParseNumber(&p, &v) ? static_cast<float>(v) : 0.0f;
            r->ResponseIm[i] = 0.0f;
            if (*p == ',') {
                ++p;
                r->ResponseIm[i] = ParseNumber(&p, &v) ? static_cast<float>(v) : 0.0f;
                if (*p == ',') {
                    ++p;
                    // Unlike the two parts of the response, which become 0, a missing limiter
                    // value keeps the record's earlier one.
                    if (ParseNumber(&p, &v)) r->LimiterThrsh[i] = static_cast<float>(v);
                }
            }
        }
    }
    return 1;
}

int FFTFILT_WriteResponseFile(const char* path, const T_FftFilterResponse* r)
{
    if (path == nullptr || path[0] == '\0' || r == nullptr) return 0;
    std::string text;
    const int count = r->NumPoints < 0 ? 0 : (r->NumPoints > FFTFILT_MAX_RESPONSE_POINTS ? FFTFILT_MAX_RESPONSE_POINTS : r->NumPoints);
    text.reserve(400 + static_cast<size_t>(count) * 40);
    // Wide enough for the largest double in %lf form: "inv_from_hz=", a sign, 309 digits, the
    // point, six decimals and CR LF make 331 characters.
    char line[kLineSize + 64];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        text += line;
    };
    text += "; Parameters for an FFT filter - saved by Telvoro\r\n";
    text += "; Original filename: \"";
    text += path;
    text += "\"\r\n";
    add("filter_type=%d\r\n", r->FilterType);
    add("options=%d\r\n", static_cast<int>(r->Options));
    add("resp_length=%d\r\n", r->NumPoints);
    add("fc_hz=%lf\r\n", r->CenterFreq);
    add("bw_hz=%lf\r\n", r->Bandwidth);
    add("sw_hz=%lf\r\n", r->SlopeWidth);
    add("fshift_hz=%lf\r\n", r->FreqShift);
    add("inv_from_hz=%lf\r\n", r->InvertFrom);
    add("inv_to_hz=%lf\r\n", r->InvertTo);
    text += "array=\r\n";
    // %g keeps six significant digits, so 1/3 returns as 0.333333.
    for (int i = 0; i < count; ++i) {
        add("%g,%g,%g\r\n", static_cast<double>(r->ResponseRe[i]), static_cast<double>(r->ResponseIm[i]),
            static_cast<double>(r->LimiterThrsh[i]));
    }
    text += "end\r\n";
    // Through a temporary file renamed over the old one: a failed write keeps the old file.
    return PLAT_ReplaceFile(FFTFILT_ResolvePath(path), text, PLAT_USER_FILE_MODE) ? 1 : 0;
}
