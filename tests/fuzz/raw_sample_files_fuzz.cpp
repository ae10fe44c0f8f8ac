// Fuzz target of the headerless sample files that external sample-file servers leave: the
// bytes after the first as such a file, read in every format in pieces whose size the first
// byte chooses. The reader delivers whole samples only, as many as the file holds, the same
// values however it is asked, and never a value outside the float range; for the formats a
// float holds exactly (8 and 16 bit, IEEE single) the writer gives the file's bytes back, and
// for IEEE doubles the values read, written and read again stay the same.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "media/raw_sample_files.h"

namespace {

std::vector<float> ReadAll(const std::string& path, int32_t format, int piece, int64_t fileSize)
{
    CAudioFileReader reader;
    Check(reader.Open(path.c_str(), format) == 1);
    std::vector<float> values;
    std::vector<float> buffer(static_cast<size_t>(piece));
    for (;;) {
        const int n = reader.Read(buffer.data(), piece);
        Check(n >= 0 && n <= piece);
        if (n == 0) break;
        values.insert(values.end(), buffer.begin(), buffer.begin() + n);
    }
    Check(reader.Read(buffer.data(), piece) == 0);
    Check(reader.GetBytesRead() == fileSize);  // a piece of a sample at the end is read, not delivered
    Check(reader.Close() == 1);
    return values;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const std::string in = fuzz_support::ScratchFile("raw_samples_fuzz");
    static const std::string out = fuzz_support::ScratchFile("raw_samples_fuzz");
    const int piece = 1 + data[0] % 97;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    fuzz_support::WriteBytes(in, bytes, count);

    for (const int32_t format : {AUDIO_SAMPLE_FORMAT_U8, AUDIO_SAMPLE_FORMAT_S16, AUDIO_SAMPLE_FORMAT_F32,
                                 AUDIO_SAMPLE_FORMAT_F64}) {
        const size_t sampleSize = static_cast<size_t>(AUDIO_SampleFormatSize(format));
        const std::vector<float> values = ReadAll(in, format, piece, static_cast<int64_t>(count));
        Check(values.size() == count / sampleSize);
        Check(SameBits(values, ReadAll(in, format, 4096, static_cast<int64_t>(count))));
        for (const float v : values) {
            if (format == AUDIO_SAMPLE_FORMAT_U8 || format == AUDIO_SAMPLE_FORMAT_S16) {
                Check(v >= -1.0001f && v <= 1.0f);
            } else if (format == AUDIO_SAMPLE_FORMAT_F64) {
                Check(!std::isinf(v));  // beyond the float range is held at its ends
            }
        }

        CAudioFileWriter writer;
        Check(writer.Open(out.c_str(), format) == 1);
        Check(writer.Write(values.data(), static_cast<int32_t>(values.size())) == (values.empty() ? 0 : 1));
        Check(writer.GetBytesWritten() == static_cast<int64_t>(values.size() * sampleSize));
        Check(writer.Close() == 1);
        const std::string written = fuzz_support::ReadBytes(out);
        Check(written.size() == values.size() * sampleSize);
        if (format == AUDIO_SAMPLE_FORMAT_F64) {
            Check(SameBits(ReadAll(out, format, piece, static_cast<int64_t>(written.size())), values));
        } else {
            Check(std::memcmp(written.data(), bytes, written.size()) == 0);
        }
    }
    return 0;
}
