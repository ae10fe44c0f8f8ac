// The program's own RIFF chunk "inf1" in wave files: the one-line chunk-info text (sample
// rate, radio frequency, time of the first sample, GPS position) followed by 1 to 4 NUL
// bytes. The writer's text limit and the reader's size limit are derived from each other,
// so every chunk the writer makes is one the reader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest text the chunk carries (a longer one is cut).
constexpr size_t INF1_MAX_TEXT_LENGTH = 1023;

// Size field of the chunk for a text of that length: the text and at least one NUL,
// rounded up to a multiple of four (so 1 to 4 NUL bytes follow the text).
constexpr uint32_t INF1_ChunkDataSize(size_t textLength) {
    return static_cast<uint32_t>((textLength + 4) & ~static_cast<size_t>(3));
}

// The largest size field a reader accepts; larger "inf1" chunks are skipped as foreign.
constexpr uint32_t INF1_MAX_CHUNK_SIZE = INF1_ChunkDataSize(INF1_MAX_TEXT_LENGTH);

// The whole chunk ("inf1", size, text, NUL bytes) for a text, cut to INF1_MAX_TEXT_LENGTH.
std::string INF1_MakeChunk(const char* text);

// The text of a chunk's data: the bytes up to the first NUL (all of them when there is none).
std::string INF1_TextFromChunkData(const uint8_t* data, size_t size);
