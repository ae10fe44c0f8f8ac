// Fuzz target of the reference-file loader: arbitrary bytes as a ".ref" file, read into a
// small real record. Whatever the file says, the record stays a valid block; a failed load
// leaves it byte for byte as it was; a loaded record of a type the file format names that is
// saved and read again keeps its shape (type, components, bins). Other type numbers are
// written as "unknown" and come back as a plain type, so only their validity is checked.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/reference_file.h"
#include "dsp/spectrum_record.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::ScratchFile;

const std::string& InputPath()
{
    static const std::string path = ScratchFile("reference_file_fuzz", ".ref");
    return path;
}

const std::string& SavedPath()
{
    static const std::string path = ScratchFile("reference_file_fuzz", ".ref");
    return path;
}

// Saving writes one text line per bin; past this the round trip costs more than the time
// a fuzz input is given, and the shape checks above already ran.
constexpr int32_t kMaxBinsToSaveAgain = 65536;

bool TypeSurvivesTheFile(int32_t type)
{
    return type == SPECTRUM_TYPE_REAL || type == SPECTRUM_TYPE_COMPLEX || type == SPECTRUM_TYPE_TRIPLES ||
           type == SPECTRUM_TYPE_REASSIGNED;
}

std::vector<uint8_t> BlockBytes(const T_SPECTRUM* spectrum)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(spectrum);
    return {bytes, bytes + GetSpectrumBlockSize(spectrum)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteBytes(InputPath(), data, size);

    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 4);
    Check(spectrum != nullptr);
    const T_SPECTRUM* const before = spectrum;
    const std::vector<uint8_t> original = BlockBytes(spectrum);

    const bool loaded = LoadSpectrumFromRefFile(InputPath().c_str(), &spectrum);
    Check(IsValidSpectrum(spectrum));
    Check(spectrum->iNrOfBins >= 0 && spectrum->iNrOfBins <= SPECTRUM_MAX_BINS);
    Check(spectrum->iCompsPerBin >= 1 && spectrum->iCompsPerBin <= SPECTRUM_MAX_COMPONENTS);
    if (!loaded) {
        Check(spectrum == before);
        Check(BlockBytes(spectrum) == original);
    } else if (TypeSurvivesTheFile(spectrum->iDataType) && spectrum->iNrOfBins <= kMaxBinsToSaveAgain) {
        Check(SaveSpectrumToRefFile(SavedPath().c_str(), spectrum));
        T_SPECTRUM* again = NewDefaultSpectrum();
        Check(LoadSpectrumFromRefFile(SavedPath().c_str(), &again));
        Check(IsValidSpectrum(again));
        Check(again->iDataType == spectrum->iDataType);
        Check(again->iCompsPerBin == spectrum->iCompsPerBin);
        Check(again->iNrOfBins == spectrum->iNrOfBins);
        DeleteSpectrum(&again);
    }
    DeleteSpectrum(&spectrum);
    return 0;
}
