// The network module's start-up check.
#include "media/server/network_self_test.h"

#include <cstring>

#include "media/server/base64_sha1.h"

namespace {

constexpr const char* kPangram = "Franz jagt im komplett verwahrlosten Taxi quer durch Bayern";
constexpr const char* kPangramBase64 = "RnJhbnogamFndCBpbSBrb21wbGV0dCB2ZXJ3YWhybG9zdGVuIFRheGkgcXVlciBkdXJjaCBCYXllcm4=";
constexpr unsigned char kPangramSha1[20] = {0x68, 0xAC, 0x90, 0x64, 0x95, 0x48, 0x0A, 0x34, 0x04, 0xBE,
                                            0xEE, 0x48, 0x74, 0xED, 0x85, 0x3A, 0x03, 0x7A, 0x7A, 0x8F};
// The sample key of RFC 6455, section 1.3, and the accept value it gives there.
constexpr const char* kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr const char* kSampleAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// Encodes `plain` and decodes the result again; `firstCode` is the code of a wrong encoded
// length, the three codes after it those of wrong encoded content, decoded length and decoded
// content. 0 when all four hold.
int RoundTrip(const char* plain, const char* encoded, int firstCode)
{
    const int length = static_cast<int>(std::strlen(plain));
    char text[128] = {};
    const int n = INET_Base64Encode(plain, length, text, sizeof text, 0);
    if (n != static_cast<int>(std::strlen(encoded))) return firstCode;
    if (std::strcmp(text, encoded) != 0) return firstCode - 1;
    char decoded[128] = {};
    const int m = INET_Base64Decode(text, n, decoded, sizeof decoded);
    if (m != length) return firstCode - 2;
    if (std::memcmp(decoded, plain, static_cast<size_t>(length)) != 0) return firstCode - 3;
    return 0;
}

}  // namespace

int INET_Init()
{
    const struct {
        const char* plain;
        const char* encoded;
        int firstCode;
    } vectors[] = {{kPangram, kPangramBase64, -1}, {"a", "YQ==", -5}, {"ab", "YWI=", -9}, {"abc", "YWJj", -13}};
    for (const auto& v : vectors) {
        const int code = RoundTrip(v.plain, v.encoded, v.firstCode);
        if (code != 0) return code;
    }
    T_SHA1_CTX context;
    SHA1_Init(&context);
    SHA1_Update(&context, kPangram, static_cast<uint32_t>(std::strlen(kPangram)));
    uint8_t digest[20];
    SHA1_Final(&context, digest);
    if (std::memcmp(digest, kPangramSha1, sizeof digest) != 0) return -17;
    char accept[64] = {};
    if (WS_AcceptKey(kSampleKey, accept, accept + sizeof accept) == 0) return -18;
    if (std::strcmp(accept, kSampleAccept) != 0) return -19;
    return 1;
}
