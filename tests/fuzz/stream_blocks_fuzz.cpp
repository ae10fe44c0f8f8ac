// Fuzz target of the uncompressed and VT_BLOCK stream reader: arbitrary bytes arrive in small
// pieces as from a network. The read offset never leaves the bytes held, no call delivers
// more frames than asked, and every header that is applied leaves a usable frame size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media/stream_blocks.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadPiece(void* user, uint8_t* destination, int count, int, bool)
{
    auto* src = static_cast<Source*>(user);
    size_t n = std::min<size_t>(static_cast<size_t>(count), src->size - src->pos);
    n = std::min<size_t>(n, 173);  // odd pieces, so headers arrive split
    std::memcpy(destination, src->data + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto s = std::make_unique<T_StreamBlockState>();
    Source src{data, size, 0};
    VORBIS_ResetBlockState(s.get());
    s->ReadFn = ReadPiece;
    s->ReadUser = &src;
    s->SourceIsFile = false;
    s->NonBlocking = true;
    s->Kind = STREAM_KIND_UNKNOWN;
    static float out[64 * 3];
    ReadAndDecodeNonCompressed(s.get(), 0, 3, out, nullptr);
    for (int i = 0; i < 200; ++i) {
        const int n = ReadAndDecodeNonCompressed(s.get(), 64, 3, out, nullptr);
        if (n < 0 || n > 64) abort();
        if (s->Offset < 0 || s->Offset > s->Fill || s->Fill > STREAM_RX_BUFFER_SIZE) abort();
        if (s->HeadersComplete && (s->Channels <= 0 || s->NominalRate <= 0)) abort();
        if (n == 0 && src.pos >= src.size) break;
    }
    long double t;
    double cal;
    uint32_t flags;
    VT_OGG_BLK older;
    int64_t updates;
    VORBIS_LookupTimestamp(s.get(), s->FramesDecoded, &t, &cal, &flags, &older, &updates);
    VORBIS_FindSyncHeader(data, static_cast<int>(std::min<size_t>(size, 65536)));
    VORBIS_FindVtBlock(data, static_cast<int>(std::min<size_t>(size, 65536)));
    return 0;
}
