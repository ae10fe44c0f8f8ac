// Fuzz target of the plot text import: arbitrary bytes as a text table, imported with each
// separator into a small ring. The counts stay within their limits, the ignored titles are
// terminated, and the ring never takes more rows than it holds.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_text_file.h"

namespace {

const std::string& FilePath()
{
    static const std::string path = fuzz_support::ScratchFile("plot_text_import_fuzz", ".txt");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteBytes(FilePath(), data, size);
    static T_PlotDiagram diagram;
    static bool ready = false;
    if (!ready) {
        PLOT_InitDiagram(&diagram, nullptr, 8);
        diagram.iChannelCount = 4;
        std::strcpy(diagram.szChannelNames[0], "Noise");
        std::strcpy(diagram.szChannelNames[1], "a");
        ready = true;
    }
    for (char separator : {'\0', ',', ';', '\t', ' '}) {
        T_PlotBuffer ring;
        PLOT_InitBuffer(&ring);
        ring.Header.dwChannels = 4;
        PLOT_AllocRamBuffer(&ring, 100);
        static T_PlotTextFileOptions options;
        PLOT_InitTextFileOptions(&options, &diagram, FilePath().c_str(), separator, 0, "");
        const int32_t recognised = ImportTextFile(&options, &ring);
        Check(recognised >= 0 && recognised <= 100);
        Check(options.iIgnoredColumns >= 0 && options.iIgnoredColumns <= 100);
        for (int i = 0; i < options.iIgnoredColumns; ++i) Check(strnlen(options.szIgnoredTitles[i], 16) < 16);
        Check(strnlen(options.szTimeFormat, sizeof options.szTimeFormat) < sizeof options.szTimeFormat);
        Check(ring.Header.dwValidRows <= 100 && ring.Header.dwWriteIndex < 100);
        PLOT_FreeRamBuffer(&ring);
    }
    return 0;
}
