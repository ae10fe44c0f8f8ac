// Fuzz target of the chunk-info text parser (texts from wave files, auxiliary headers and
// streams): the cursor stays inside the text, the flags agree with the values read, and
// the text written back from any parsed record fits buffers of every allowed size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"

namespace {

void WriteBack(const T_ChunkInfo& ci, int size)
{
    std::vector<char> buffer(static_cast<size_t>(size));  // exactly the size passed
    if (ChunkInfo_WriteInfoText(buffer.data(), size, &ci) != 1) abort();
    const size_t length = strnlen(buffer.data(), buffer.size());
    if (length >= buffer.size()) abort();  // always terminated inside the buffer
    if (std::strncmp(buffer.data(), "sr=", 3) != 0) abort();
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(buffer[i]);
        if (c < 32 || c > 126) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser works on zero-terminated text: the input up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    const char* cursor = text.c_str();
    if (ChunkInfo_ParseInfoText(&cursor, &ci) != 1) abort();
    if (cursor < text.c_str() || cursor > text.c_str() + text.size()) abort();

    // Only "sr=" changes the rate and only "ut=" the time, each setting its flags.
    if (ci.PrecSamplingRate > 0.0 && (ci.ValidityFlags & 0x06) != 0x06) abort();
    if (static_cast<long double>(ci.UnixTime) > 0.0L && (ci.ValidityFlags & 0x18) != 0x18) abort();
    if ((ci.ValidityFlags & ~0x1EU) != 0) abort();
    if (ci.StructSize != 256 || ci.ChannelsPerSample != 1) abort();

    for (int bufferSize : {81, 82, 120, CHUNK_INFO_TEXT_SIZE}) WriteBack(ci, bufferSize);
    return 0;
}
