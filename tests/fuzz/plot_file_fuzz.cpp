// Fuzz target of the plot file's opening: arbitrary bytes as a plot file (a header and what
// follows), opened writable with a small request. Whatever the header says, the ring stays
// inside the mapped view: every row that the buffer reports can be read and written, appends
// wrap within the capacity, and the file reopens after the close.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "instruments/plot_buffer.h"

namespace {

const std::string& FilePath()
{
    static const std::string path = fuzz_support::ScratchFile("plot_file_fuzz", ".plt");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Mapped files grow to at least a hundred rows: keep the inputs' own length small.
    if (size > 64 * 1024) return 0;
    fuzz_support::WriteBytes(FilePath(), data, size);
    T_PlotBuffer b;
    PLOT_InitBuffer(&b);
    if (!PLOT_OpenFile(&b, FilePath().c_str(), 100, 3, true)) return 0;
    const T_PlotFileHeader& h = b.Header;
    Check(h.dwCapacity >= 100 && h.dwCapacity <= 1000000);
    Check(h.dwChannels >= 1 && h.dwChannels <= 100);
    Check(h.dwValidRows <= h.dwCapacity && h.dwWriteIndex < h.dwCapacity);
    Check(b.qwMappingSize >= uint64_t{h.dwDataOffset} + uint64_t{b.Header.dwRecordSize} * h.dwCapacity);
    T_PlotSample s{};
    for (uint32_t age = 1; age < h.dwCapacity && age <= 3; ++age) PLOT_ReadSample(&b, PLOT_RowIndex(&b, age), &s);
    PLOT_FindSampleByTime(&b, 1e9);
    // The capacity is clamped to 1,000,000 rows; a few hundred appends cover the wrap of small rings.
    for (int i = 0; i < 250; ++i) {
        s.dblTime = i;
        Check(PLOT_AppendSample(&b, &s));
    }
    Check(b.Header.dwWriteIndex < b.Header.dwCapacity);
    PLOT_CloseFile(&b);
    Check(PLOT_OpenFile(&b, FilePath().c_str(), 100, 3, true));
    PLOT_CloseFile(&b);
    return 0;
}
