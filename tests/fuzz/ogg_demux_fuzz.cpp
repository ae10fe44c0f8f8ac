// Fuzz target of the Ogg reader: arbitrary bytes as an Ogg/Vorbis file (pages of any serial,
// damaged headers, time-stamp packets), and the uncompressed block kinds it falls back to. A
// read never delivers more frames than asked, and the frame counter follows what was read.
#include <cstdint>
#include <memory>
#include <string>

#include "dsp/chunk_info.h"
#include "fuzz_support.h"
#include "media/vorbis_file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_support::ScratchFile("ogg_fuzz", ".ogg");
    fuzz_support::WriteBytes(path, data, size);
    static auto reader = std::make_unique<C_VorbisFileIO>();
    if (reader->InOpen(path.c_str(), 1) != 0) {
        float first[512];
        float second[512];
        int64_t frames = 0;
        for (int i = 0; i < 2000; ++i) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            const int n = reader->ReadSamples(0, 512, first, second, &ci);
            Check(n >= 0 && n <= 512);
            if (n == 0) break;
            frames += n;
        }
        Check(reader->GetParameterByID(4) == frames);
    } else {
        Check(!reader->GetLastErrorText().empty());
    }
    reader->CloseFile("next input");
    return 0;
}
