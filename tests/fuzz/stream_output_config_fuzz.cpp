// Fuzz target of the stream-output configuration reader: arbitrary bytes as the user's file,
// read over the defaults. The server and password stay terminated within their fields, the
// format is one of the three stream types, and uncompressed blocks keep 16-bit samples.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "media/server/audio_stream_output.h"

namespace {

const std::string& ConfigPath()
{
    static const std::string path = fuzz_support::ScratchFile("stream_output_config_fuzz", ".txt");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteBytes(ConfigPath(), data, size);
    T_StreamOutConfig config;
    std::memset(&config, 0x55, sizeof config);  // no terminator in the fields beforehand
    config.Server[0] = '\0';
    config.Password[0] = '\0';
    config.FileType = 3;
    config.SampleType = 6;
    config.Quality = 0.5;
    Check(STREAMOUT_LoadConfig(ConfigPath().c_str(), &config));
    Check(strnlen(config.Server, sizeof config.Server) < sizeof config.Server);
    Check(strnlen(config.Password, sizeof config.Password) < sizeof config.Password);
    Check(config.FileType == 3 || config.FileType == 7 || config.FileType == 8);
    Check(config.SampleType == 6);
    return 0;
}
