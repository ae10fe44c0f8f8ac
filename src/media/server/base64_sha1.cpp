// Base64, SHA-1 and the WebSocket accept value.
#include "media/server/base64_sha1.h"

#include <cstring>

namespace {

// Converts bytes to and from Base64 text, hashes byte streams with SHA-1 and combines both for the
// WebSocket handshake answer. A hash needs SHA1_Init, then SHA1_Update calls in data order, then
// SHA1_Final; the context carries the chaining words, the bit count and a partly filled block
// between them. WS_AcceptKey runs that whole sequence over the joined key text and passes the
// digest to the encoder. The Base64 functions keep no state between calls.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int BASE64_LINE = 72;
constexpr const char* WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The inverse of Alphabet. -1 marks a character that the decoder skips, and that includes "=", so
// the decoder must test for padding before it calls this.
int AlphabetValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// bits must lie between 1 and 31, because a shift of a 32-bit value by 32 is undefined; the
// callers here pass 1, 5 and 30.
uint32_t Rotate(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

int INET_Base64Encode(const void* data, int length, char* output, int outputSize, int lineLength)
{
    if (output == nullptr || length < 0 || (data == nullptr && length > 0)) return 0;
    // An upper bound that includes the terminator: 1 byte gives 4 / 3 + 4 = 5, exactly four
    // characters and the NUL. The 64-bit type keeps length * 4 from overflowing.
    int64_t needed = static_cast<int64_t>(length) * 4 / 3 + 4;
    if (lineLength > 0) needed += needed / BASE64_LINE + 1;
    if (needed > outputSize) return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    int written = 0;
    int onLine = 0;
    // Every encoded character passes through here, so that line feeds are counted in written but
    // not in onLine. lineLength only switches the breaks on; the width is BASE64_LINE.
    const auto put = [&](char c) {
        output[written++] = c;
        if (lineLength > 0 && ++onLine == BASE64_LINE) {
            output[written++] = '\n';
            onLine = 0;
        }
    };
    for (int i = 0; i < length; i += 3) {
        const int rest = length - i;
        // Missing bytes of the last group count as zero. The single byte 0x4D gives 0x4D0000,
        // whose sextets 19 and 16 become "TQ", followed by "==".
        const uint32_t group = (static_cast<uint32_t>(in[i]) << 16) |
                               (rest > 1 ? static_cast<uint32_t>(in[i + 1]) << 8 : 0u) |
                               (rest > 2 ? static_cast<uint32_t>(in[i + 2]) : 0u);
        put(Alphabet[(group >> 18) & 63]);
        put(Alphabet[(group >> 12) & 63]);
        put(rest > 1 ? Alphabet[(group >> 6) & 63] : '=');
        put(rest > 2 ? Alphabet[group & 63] : '=');
    }
    // A last line of exactly 72 characters already got its line feed in put, which reset onLine to
    // 0.
    if (lineLength > 0 && onLine > 0) output[written++] = '\n';
    output[written] = '\0';
    return written;
}

int INET_Base64Decode(const char* text, int length, void* output, int outputSize)
{
    if (text == nullptr || output == nullptr || length <= 0) return 0;
    // First pass: count the alphabet characters and check the padding.
    int count = 0;
    // Counts the "=" in a row up to the current character; a later alphabet character resets it.
    int padding = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '=') {
            ++count;
            ++padding;
        } else if (AlphabetValue(c) >= 0) {
            ++count;
            padding = 0;
        } else {
            continue;
        }
        if (count % 4 == 0 && padding > 2) return 0;
    }
    if (count == 0 || count % 4 != 0) return 0;

    auto* out = static_cast<uint8_t*>(output);
    int written = 0;
    uint32_t group = 0;
    int inGroup = 0;
    int pads = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        int value;
        if (c == '=') {
            value = 0;
            ++pads;
        } else {
            value = AlphabetValue(c);
            if (value < 0) continue;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++inGroup < 4) continue;
        // Each "=" entered the group as six zero bits and costs one output byte: "TQ==" gives
        // 0x4D0000 with two pads, so only 0x4D is written.
        const int bytes = 3 - pads;
        for (int b = 0; b < bytes; ++b) {
            // A full output ends the decoding with the bytes so far, and then no terminator is
            // written.
            if (written >= outputSize) return written;
            out[written++] = static_cast<uint8_t>(group >> (16 - 8 * b));
        }
        group = 0;
        inGroup = 0;
        pads = 0;
    }
    if (written < outputSize) out[written] = 0;
    return written;
}

void SHA1_Init(T_SHA1_CTX* context)
{
    context->State[0] = 0x67452301;
    context->State[1] = 0xEFCDAB89;
    context->State[2] = 0x98BADCFE;
    context->State[3] = 0x10325476;
    context->State[4] = 0xC3D2E1F0;
    context->BitCount = 0;
    std::memset(context->Buffer, 0, sizeof context->Buffer);
}

void SHA1_Transform(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (static_cast<uint32_t>(block[4 * i]) << 24) |
               (static_cast<uint32_t>(block[4 * i + 1]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
    }
    // The 16 message words are stretched to 80, each new one depending on four earlier ones, so
    // the loop must run upwards.
    for (int i = 16; i < 80; ++i) w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void SHA1_Update(T_SHA1_CTX* context, const void* bytes, uint32_t count)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The fill level of Buffer is not stored but derived from BitCount, so it has to be read
    // before the count is advanced.
    uint32_t held = static_cast<uint32_t>((context->BitCount / 8) % 64);
    context->BitCount += static_cast<uint64_t>(count) * 8;
    for (uint32_t i = 0; i < count; ++i) {
        context->Buffer[held++] = in[i];
        if (held == 64) {
            SHA1_Transform(context->State, context->Buffer);
            held = 0;
        }
    }
}

void SHA1_Final(T_SHA1_CTX* context, uint8_t digest[20])
{
    // The message length must be taken before the padding, since the padding goes through
    // SHA1_Update and raises BitCount as well.
    const uint64_t bits = context->BitCount;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    const uint8_t one = 0x80;
    SHA1_Update(context, &one, 1);
    const uint8_t zero = 0;
    while ((context->BitCount / 8) % 64 != 56) SHA1_Update(context, &zero, 1);
    SHA1_Update(context, length, 8);
    for (int i = 0; i < 20; ++i) {
        digest[i] = static_cast<uint8_t>(context->State[i / 4] >> (24 - 8 * (i % 4)));
    }
    std::memset(context, 0, sizeof *context);
}

int WS_AcceptKey(const char* clientKey, char* output, const char* outputEnd)
{
    if (clientKey == nullptr || output == nullptr || outputEnd <= output) return 0;
    char joined[256];
    // 215 key characters, the 36 of the GUID and the terminator make 252 bytes, which fit into
    // joined.
    const size_t keyLength = strnlen(clientKey, 215);
    std::memcpy(joined, clientKey, keyLength);
    std::strcpy(joined + keyLength, WEBSOCKET_GUID);
    T_SHA1_CTX context;
    SHA1_Init(&context);
    SHA1_Update(&context, joined, static_cast<uint32_t>(std::strlen(joined)));
    uint8_t digest[20];
    SHA1_Final(&context, digest);
    char encoded[40];
    const int n = INET_Base64Encode(digest, 20, encoded, sizeof encoded, 0);
    // A 20-byte digest encodes to 28 characters, so output needs at least 29 bytes with the
    // terminator.
    if (n <= 25 || n >= outputEnd - output) return 0;
    std::memcpy(output, encoded, static_cast<size_t>(n) + 1);
    return 1;
}
