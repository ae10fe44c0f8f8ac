// Base64 (RFC 4648, standard alphabet, "=" padding) and SHA-1 (FIPS 180), and the WebSocket
// accept value that RFC 6455 builds from them.
#pragma once

#include <cstdint>

// Encodes into output (NUL-terminated); with lineLength above 0 a LF follows every 72
// characters and the last line. Returns the characters written, 0 when output is too small.
int INET_Base64Encode(const void* data, int length, char* output, int outputSize, int lineLength);

// Decodes, skipping characters outside the alphabet. Returns the bytes decoded, or 0 when the
// text holds no alphabet characters, their count is not a multiple of 4, or a group ends in
// more than two "=". The output is NUL-terminated when room is left.
int INET_Base64Decode(const char* text, int length, void* output, int outputSize);

struct T_SHA1_CTX {
    uint32_t State[5];
    uint64_t BitCount;
    uint8_t Buffer[64];
};

void SHA1_Init(T_SHA1_CTX* context);
void SHA1_Update(T_SHA1_CTX* context, const void* bytes, uint32_t count);
// Writes the 20-byte digest (most significant byte of each word first) and clears the context.
void SHA1_Final(T_SHA1_CTX* context, uint8_t digest[20]);
void SHA1_Transform(uint32_t state[5], const uint8_t block[64]);

// The Sec-WebSocket-Accept value of a client key (at most 215 characters are used) into
// output, which ends before outputEnd. 1 when written, else 0.
int WS_AcceptKey(const char* clientKey, char* output, const char* outputEnd);
