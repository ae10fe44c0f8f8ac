// Building and reading the "inf1" chunk of wave files.
#include "media/inf1_chunk.h"

#include <cstring>

static_assert(INF1_MAX_CHUNK_SIZE >= INF1_MAX_TEXT_LENGTH + 1, "room for the text and a NUL");

std::string INF1_MakeChunk(const char* text) {
    const size_t length = text != nullptr ? strnlen(text, INF1_MAX_TEXT_LENGTH) : 0;
    const uint32_t size = INF1_ChunkDataSize(length);
    std::string chunk = "inf1";
    for (int shift = 0; shift < 32; shift += 8) chunk += static_cast<char>((size >> shift) & 0xFF);
    if (length > 0) chunk.append(text, length);
    chunk.append(size - length, '\0');
    return chunk;
}

std::string INF1_TextFromChunkData(const uint8_t* data, size_t size) {
    if (data == nullptr) return {};
    const auto* text = reinterpret_cast<const char*>(data);
    return std::string(text, strnlen(text, size));
}
