// Base64 and SHA-1 against the published vectors and the system's base64 and sha1sum.
#include "media/server/base64_sha1.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace base64_sha1_test {

namespace {

std::string Encode(const std::string& data, int lineLength = 0)
{
    // Base64 turns 3 bytes into 4 characters, so twice the size leaves room for line breaks too,
    // and the 16 covers tiny inputs: 1 byte gets 18 characters of room.
    std::vector<char> out(data.size() * 2 + 16);
    const int n = INET_Base64Encode(data.data(), static_cast<int>(data.size()), out.data(),
                                    static_cast<int>(out.size()), lineLength);
    return std::string(out.data(), static_cast<size_t>(n));
}

std::string Decode(const std::string& text)
{
    std::vector<char> out(text.size() + 4);
    const int n = INET_Base64Decode(text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()));
    return std::string(out.data(), static_cast<size_t>(n));
}

// Feeds the data in pieces of `piece` bytes; 0 means all in one call. Empty data makes no update
// call, so its digest comes from init and final alone.
std::string Sha1Hex(const std::string& data, size_t piece = 0)
{
    T_SHA1_CTX context;
    SHA1_Init(&context);
    if (piece == 0) piece = data.size() > 0 ? data.size() : 1;
    for (size_t i = 0; i < data.size(); i += piece) {
        SHA1_Update(&context, data.data() + i,
                    static_cast<uint32_t>(std::min(piece, data.size() - i)));
    }
    uint8_t digest[20];
    SHA1_Final(&context, digest);
    char hex[41];
    // Each call writes two digits and a NUL that the next pair overwrites; the last NUL lands in
    // hex[40].
    for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// Hands binary input to the tool through a temporary file on its standard input, since a command
// line cannot carry NUL bytes.
std::string RunTool(const char* command, const std::string& input)
{
    char path[] = "/tmp/telvoro_b64_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    const std::string line = std::string(command) + " < " + path;
    FILE* p = popen(line.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    std::remove(path);
    return out;
}

}  // namespace

TEST(Base64, Rfc4648Vectors)
{
    const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                {"foo", "Zm9v"},   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}, {"a", "YQ=="},   {"ab", "YWI="},
                                {"abc", "YWJj"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(Encode(v[0]), v[1]) << v[0];
        if (v[0][0] != '\0') {
            EXPECT_EQ(Decode(v[1]), v[0]) << v[1];
        }
    }
}

TEST(Base64, DecodeRefusesBadGroupsAndSkipsForeignCharacters)
{
    // The whole text is refused: the complete group "Zm9v" before the stray "Y" yields nothing
    // either.
    EXPECT_EQ(Decode("Zm9vY"), "");       // 5 alphabet characters
    EXPECT_EQ(Decode("\r\n \t"), "");     // none at all
    EXPECT_EQ(Decode("Z==="), "");        // three "=" end a group
    EXPECT_EQ(Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(Decode(" Zm 9v Yg = = "), "foob");
}

TEST(Base64, EncodeChecksTheOutputSize)
{
    char out[64];
    // Three bytes need 3 * 4 / 3 + 4 = 8 characters of room.
    EXPECT_EQ(INET_Base64Encode("abc", 3, out, 7, 0), 0);
    EXPECT_EQ(INET_Base64Encode("abc", 3, out, 8, 0), 4);
    EXPECT_STREQ(out, "YWJj");
}

TEST(Base64, LineLengthBreaksAfter72Characters)
{
    // 100 bytes make 34 groups or 136 characters. A length of 76 breaks after 72, leaving 64 for
    // the second line, which ends in a newline too.
    const std::string data(100, 'x');
    const std::string text = Encode(data, 76);
    ASSERT_GT(text.size(), 73u);
    EXPECT_EQ(text[72], '\n');
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), 72u);
    EXPECT_EQ(Decode(text), data);
}

TEST(Sha1, Fips180Vectors)
{
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    const std::string million(1000000, 'a');
    // 1000000 = 1003 * 997 + 9, and 997 is no multiple of the 64-byte block, so updates end in the
    // middle of blocks.
    EXPECT_EQ(Sha1Hex(million, 997), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(WebSocketAccept, SampleKeyOfTheRfc)
{
    char out[64];
    // The last argument points one past the buffer, so the room is the distance between the two
    // pointers.
    ASSERT_EQ(WS_AcceptKey("dGhlIHNhbXBsZSBub25jZQ==", out, out + sizeof out), 1);
    EXPECT_STREQ(out, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // 28 characters and the NUL need 29 bytes.
    EXPECT_EQ(WS_AcceptKey("dGhlIHNhbXBsZSBub25jZQ==", out, out + 28), 0);
    EXPECT_EQ(WS_AcceptKey("dGhlIHNhbXBsZSBub25jZQ==", out, out + 29), 1);
    // An overlong key is cut at 215 characters, not overrun.
    const std::string longKey(400, 'k');
    char expected[64];
    ASSERT_EQ(WS_AcceptKey(longKey.substr(0, 215).c_str(), expected, expected + 64), 1);
    ASSERT_EQ(WS_AcceptKey(longKey.c_str(), out, out + 64), 1);
    EXPECT_STREQ(out, expected);
}

TEST(Base64AndSha1, RandomDataAgreesWithTheSystemTools)
{
    std::mt19937 random(1234);
    // Sizes 1 to 3 cover the Base64 paddings. At 55 bytes the SHA-1 padding and length still fit
    // into one 64-byte block, at 56 they need a second, and 63 to 65 surround the block size.
    for (size_t size : {1u, 2u, 3u, 55u, 56u, 63u, 64u, 65u, 1000u, 4099u}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(random());
        // -w 0 leaves out line breaks, the final one included, so the output compares as it is.
        std::string tool = RunTool("base64 -w 0", data);
        EXPECT_EQ(Encode(data), tool) << size;
        EXPECT_EQ(Decode(tool), data) << size;
        // sha1sum prints a file name after the 40 hex digits.
        const std::string sum = RunTool("sha1sum", data);
        EXPECT_EQ(Sha1Hex(data, 7), sum.substr(0, 40)) << size;
    }
}

}  // namespace base64_sha1_test
