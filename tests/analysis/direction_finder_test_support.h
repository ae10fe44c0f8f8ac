// The direction finder's test fixture and its independent Python reference
// (tests/display/cdf_reference.py, run over bins and colours the tests write), shared by the
// tests of its analysis (tests/analysis/direction_finder_test.cpp) and of its colours
// (tests/display/color_direction_finder_test.cpp).
#pragma once

#include <gtest/gtest.h>


#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "analysis/direction_finder.h"
#include "display/display_layout.h"
#include "display/display_test_support.h"
#include "display/palettes.h"
#include "dsp/spectrum_record.h"
#include "support/test_support.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

namespace direction_finder_test_support {

using display_test::SetPlainDisplay;
using test_support::ReadFile;
using test_support::SplitLines;
using test_support::TempDir;
using test_support::WriteFile;

// Produces two-channel FFT bins, runs them through CDF_ProcessFftOutput and gets the expected
// values from a Python process. The fixture puts the global settings into a known state, and its
// Process splits the bins into one array per channel and leaves the result in s_. RunReference
// writes the current global settings and the caller's rows to files, starts the script and parses
// what it wrote. Settings must therefore be complete before either call and stay the same between
// them, or the two results describe different cases.
struct Bin {
    float ar, ai, br, bi;
};

// Owns the two spectrum records and the input arrays of a test, and resets the direction finder's
// settings both before and after it.
class ColorDirectionFinder : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        SetPlainDisplay();
        CDF_InitSettings();
        // The channel is set up last, so that neither of the resets above can replace these
        // values.
        T_AnalyserChannelConfig& c = Params();
        c.NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
        c.PhysicalUnit = UNIT_NORM_POWER;  // the level is the power itself
        c.ComplexFFT = CFG_FFT_REAL;
        c.NrOfSamples = 1024;
        c.Average = 3;
    }
    void TearDown() override
    {
        DeleteSpectrum(&s_);
        DeleteSpectrum(&rdf_);
        CDF_InitSettings();
        // Reads until nothing is left, so that messages caused by one test are not found by the
        // next.
        while (DEBUG_ReadErrorHistory(&entry_) != 0) {
        }
    }
    static T_AnalyserChannelConfig& Params() { return UConfig.Analyser[0].Channel[0]; }

    // Processes the bins into s_ (type 4, or type 3 with accumulate).
    bool Process(const std::vector<Bin>& bins, bool accumulate = false)
    {
        // The arrays are members that are emptied and refilled, so a second call replaces the
        // input of the first instead of adding to it.
        a_.clear();
        b_.clear();
        for (const Bin& x : bins) {
            // Real and imaginary parts alternate, two floats for each bin, while the bin count
            // passed below counts pairs.
            a_.insert(a_.end(), {x.ar, x.ai});
            b_.insert(b_.end(), {x.br, x.bi});
        }
        return CDF_ProcessFftOutput(&s_, accumulate ? CDF_ACCUMULATE_TRIPLES : 0, static_cast<int32_t>(bins.size()),
                                    a_.data(), b_.data(), 8000.0, nullptr, 0.0, 0.0, &Params());
    }
    // Meaningful only after Process without accumulate, because an accumulating call leaves
    // triples in s_ and not direction bins.
    const T_RdfBin& Out(int i) const { return SpectrumRdfBins(s_)[i]; }

    // Starts as null. The processing call receives its address and creates the record, which
    // TearDown deletes.
    T_SPECTRUM* s_ = nullptr;
    T_SPECTRUM* rdf_ = nullptr;
    std::vector<float> a_, b_;
    T_ErrorHistoryEntry entry_{};
};

// Bins with every kind of phase and amplitude ratio, and the silent cases.
inline std::vector<Bin> TestBins()
{
    std::vector<Bin> bins;
    // A fixed seed gives the same bins in each run, so a failing bin number can be looked up
    // again.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits of this kind of generator repeat quickly and are dropped. What is left
        // becomes 0 to 20000, which maps to -1 to 1 in steps of 0.0001.
        return static_cast<float>((seed >> 8) % 20001) / 10000.0f - 1.0f;
    };
    // Elements in braces are evaluated from left to right, so the four draws land in ar, ai, br
    // and bi in a fixed order.
    for (int i = 0; i < 96; ++i) bins.push_back({next(), next(), next(), next()});
    bins.push_back({0.0f, 0.0f, 0.5f, -0.25f});  // silent channel A
    bins.push_back({0.5f, 0.25f, 0.0f, 0.0f});   // silent channel B
    bins.push_back({0.0f, 0.0f, 0.0f, 0.0f});    // silent bin
    bins.push_back({1e-3f, 0.0f, 1e-3f, 0.0f});  // equal and in phase
    return bins;
}

inline std::string Number(double v)
{
    char text[40];
    // Nine significant digits let a float survive the way through text unchanged.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

inline std::string SettingsCsv()
{
    // Reads the globals at the time of the call, one name and value per line, so the script sees
    // what the code under test uses.
    const T_ColorDFConfig& c = ColorDFConfig;
    const T_DisplayChannelConfig& s0 = UConfig.Display[0].Section[0];
    std::ostringstream out;
    out << "setup," << c.AntennaSetup << "\nrot," << c.RotationalDir << "\noffset," << c.AngleOffset << "\nsource,"
        << c.IntensitySource << "\nnulling," << c.NullingCardioid << "\nnull1," << Number(c.NullDirection[0])
        << "\nnull2," << Number(c.NullDirection[1]) << "\nnull3," << Number(c.NullDirection[2]) << "\nweight,"
        << Number(c.Null_H_E_Weight) << "\npowercorr," << Number(c.NullPowerCorr) << "\nextrasat,"
        << Number(c.ExtraColourSat) << "\nscheme," << c.ColourSchemeNr << "\ncontrast," << s0.ColorPalContrast
        << "\nbrightness," << s0.ColorPalBrightness << "\namin," << Number(s0.AmplMin) << "\namax,"
        << Number(s0.AmplMax) << "\n";
    for (int i = 0; i < 256; ++i) {
        const T_PaletteEntry& p = SpecDispUserPalettes[0].palPalEntry[i];
        // The casts make the stream print numbers, since a byte-sized value would come out as a
        // character.
        out << "pal," << i << "," << int(p.peRed) << "," << int(p.peGreen) << "," << int(p.peBlue) << "\n";
    }
    return out.str();
}

// Runs the reference over the rows; its output lines split at commas.
inline std::vector<std::vector<double>> RunReference(const std::string& mode, const std::string& rows)
{
    TempDir dir;
    WriteFile(dir.file("settings.csv"), SettingsCsv());
    WriteFile(dir.file("data.csv"), rows);
    // posix_spawn rather than system(): forking the sanitized test process costs seconds.
    std::string script = TELVORO_SOURCE_DIR "/tests/display/cdf_reference.py";
    std::vector<std::string> args = {"python3", script, mode, dir.file("settings.csv"), dir.file("data.csv"),
                                     dir.file("out.csv")};
    // These pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn. The null pointer at the end marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A status of -1 does not count as a normal exit, so the last check also fails if waitpid
    // never filled it in.
    int status = -1;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 " << script;
    std::vector<std::vector<double>> out;
    for (const std::string& line : SplitLines(ReadFile(dir.file("out.csv")))) {
        std::vector<double> values;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) values.push_back(std::stod(f));
        out.push_back(values);
    }
    return out;
}

inline int CircularDistance(int a, int b, int turn)
{
    // For 3599 and 1 in a turn of 3600 the plain difference is 3598, and the shorter way round is
    // 2.
    const int d = std::abs(a - b) % turn;
    return std::min(d, turn - d);
}

// One set of settings for the comparison with the reference. The offset and the nulls are in
// degrees, and unused nulls stay 0.
struct ProcessingCase {
    const char* name;
    int32_t setup, rotation, offset, source, nulling;
    float nulls[3];
};

// Large offsets test the reduction to one turn: -4000 degrees equals 320 in a full turn and 140 in
// a half turn, and 36000 is exactly 100 turns. In tenths these exceed an int16_t, so they have to
// be reduced before they reach i16Azimuth.
inline const ProcessingCase kProcessingCases[] = {
    {"plain", 0, 0, 0, 2, 0, {0, 0, 0}},
    {"counter-clockwise, offset, E-field power", 0, 1, 10, 0, 0, {0, 0, 0}},
    {"offset -4000", 0, 0, -4000, 1, 0, {0, 0, 0}},
    {"offset 36000, dual nulls", 0, 0, 36000, 2, 2, {30, 120, 0}},
    {"offset -36000, triple nulls", 0, 1, -36000, 2, 3, {10, 200, 300}},
    {"two loops", 1, 0, 0, 2, 0, {0, 0, 0}},
    {"two loops, triple nulls", 1, 1, 25, 2, 3, {10, 50, 100}},
    {"two loops, offset -4000, dual nulls", 1, 0, -4000, 2, 2, {20, 70, 0}},
    {"cardioid", 0, 0, 0, 2, 1, {45, 0, 0}},
    {"cardioid, two loops", 1, 1, 15, 2, 1, {30, 0, 0}},
};

}  // namespace direction_finder_test_support
