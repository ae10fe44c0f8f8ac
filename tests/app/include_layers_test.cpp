// The layers of src/: every #include "..." under src/ names a file of its own layer or of a
// layer below (the design's "Layers" table); a lower layer reaches a higher one only through
// the hooks that app/layer_hooks.cpp installs. A failure names the file, the line, the
// included file and the two layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace include_layers_test {

namespace {

namespace fs = std::filesystem;

constexpr int kNoLayer = -1;

// The layer of a path below src/ ("config/user_config.h"), kNoLayer for a folder the table does
// not know.
double LayerOf(const std::string& path)
{
    if (path.find("/ui/") != std::string::npos) return 9;
    if (path.rfind("media/server/", 0) == 0) return 7;
    struct Folder {
        const char* name;
        double layer;
    };
    static const Folder kFolders[] = {
        {"util", 0},    {"platform", 0},  {"dsp", 1},        {"config", 2},      {"script", 3},
        {"devices", 4}, {"digimodes", 4}, {"references", 4}, {"instruments", 4}, {"media", 4},
        {"engine", 5},  {"analysis", 5.5}, {"display", 6},   {"app", 8},
    };
    const std::string folder = path.substr(0, path.find('/'));
    for (const Folder& f : kFolders) {
        if (folder == f.name) return f.layer;
    }
    return kNoLayer;
}

// Includes that may go up, each with the reason. None does today; an entry that no include
// matches any more fails the check, so the list cannot outlive its reasons.
struct AllowedInclude {
    const char* file;      // below src/
    const char* included;  // as written between the quotes
    const char* reason;
};
const std::vector<AllowedInclude> kAllowedIncludes = {};

struct Violation {
    std::string file;
    int line;
    std::string included;
    double fileLayer;
    double includedLayer;
};

std::string Describe(const Violation& v)
{
    std::ostringstream text;
    text << "src/" << v.file << ":" << v.line << ": includes \"" << v.included << "\": layer "
         << v.fileLayer << " (" << v.file.substr(0, v.file.find('/')) << ") reaches up to layer "
         << v.includedLayer << " (" << v.included.substr(0, v.included.find('/')) << ")";
    return text.str();
}

bool IsAllowed(const Violation& v)
{
    return std::any_of(
        kAllowedIncludes.begin(), kAllowedIncludes.end(),
        [&](const AllowedInclude& a) { return v.file == a.file && v.included == a.included; });
}

// The quoted includes of one file's text that go up, allowed or not. Includes of files the
// table places in no layer are reported with that layer as kNoLayer.
std::vector<Violation> UpwardIncludes(const std::string& file, const std::string& text)
{
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> found;
    const double fileLayer = LayerOf(file);
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // std::regex is slow, far slower still under the sanitizers: only the few lines that
        // can be an include go through it.
        if (line.find("include") == std::string::npos) continue;
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string included = match[1].str();
        const double includedLayer = LayerOf(included);
        if (includedLayer == kNoLayer || includedLayer > fileLayer) {
            found.push_back({file, number, included, fileLayer, includedLayer});
        }
    }
    return found;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(IncludeLayers, TheTablePlacesEveryKindOfPath)
{
    const struct {
        const char* path;
        double layer;
    } kCases[] = {
        {"util/str_lib.h", 0},
        {"platform/ini_file.h", 0},
        {"dsp/spectrum_record.h", 1},
        {"config/user_config.h", 2},
        {"script/interpreter.h", 3},
        {"devices/sound_device.h", 4},
        {"digimodes/terminal_requests.h", 4},
        {"references/gps_fix.h", 4},
        {"instruments/plot_scale.h", 4},
        {"media/play_list.h", 4},
        {"engine/sound_thread.h", 5},
        {"analysis/analyser.h", 5.5},
        {"analysis/input/analysis_input.h", 5.5},
        {"display/spectrum_buffer.h", 6},
        {"media/server/http_server.h", 7},
        {"app/main_loop.h", 8},
        {"app/ui/win_main.h", 9},
        {"media/ui/play_list_window.h", 9},
        {"elsewhere/file.h", kNoLayer},
        {"file.h", kNoLayer},
    };
    for (const auto& c : kCases) EXPECT_EQ(LayerOf(c.path), c.layer) << c.path;
}

TEST(IncludeLayers, AnUpwardIncludeIsFoundWithItsLineAndLayers)
{
    const std::string text =
        "// config/example.cpp\n"
        "#include \"config/example.h\"\n"
        "#include <vector>\n"
        "#include \"dsp/chunk_info.h\"\n"
        "  #  include \"app/main_loop.h\"  // up\n"
        "// #include \"engine/sound_thread.h\" is only a comment here\n"
        "#include \"stray.h\"\n";
    const std::vector<Violation> found = UpwardIncludes("config/example.cpp", text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].line, 5);
    EXPECT_EQ(found[0].included, "app/main_loop.h");
    EXPECT_EQ(found[0].fileLayer, 2);
    EXPECT_EQ(found[0].includedLayer, 8);
    EXPECT_EQ(
        Describe(found[0]),
        "src/config/example.cpp:5: includes \"app/main_loop.h\": layer 2 (config) reaches up to "
        "layer 8 (app)");
    EXPECT_EQ(found[1].line, 7);
    EXPECT_EQ(found[1].includedLayer, kNoLayer);

    // The same layer and the layers below are fine; the windows may include anything.
    EXPECT_TRUE(
        UpwardIncludes("media/wave_file.cpp", "#include \"devices/sound_device.h\"\n").empty());
    EXPECT_TRUE(UpwardIncludes("util/x.cpp", "#include \"platform/clock.h\"\n").empty());
    EXPECT_TRUE(UpwardIncludes("media/ui/w.cpp", "#include \"app/main_loop.h\"\n").empty());
    EXPECT_EQ(UpwardIncludes("media/x.cpp", "#include \"media/server/s.h\"\n").size(), 1u);
}

TEST(IncludeLayers, NoIncludeUnderSrcGoesUp)
{
    const fs::path src = fs::path(TELVORO_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    std::vector<std::string> failures;
    std::vector<Violation> allowed;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        const std::string file = fs::relative(entry.path(), src).generic_string();
        if (entry.is_directory()) {
            if (LayerOf(file + "/") == kNoLayer) {
                failures.push_back("src/" + file + ": a folder of no layer");
            }
            continue;
        }
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        // The program's entry sits above every layer: it only hands over to app/.
        if (file == "main.cpp") continue;
        ++files;
        for (const Violation& v : UpwardIncludes(file, ReadFile(entry.path()))) {
            if (IsAllowed(v)) {
                allowed.push_back(v);
            } else {
                failures.push_back(Describe(v));
            }
        }
    }
    EXPECT_GT(files, 100);
    for (const AllowedInclude& a : kAllowedIncludes) {
        const bool used = std::any_of(allowed.begin(), allowed.end(), [&](const Violation& v) {
            return v.file == a.file && v.included == a.included;
        });
        if (!used) {
            failures.push_back(std::string("allow-list entry no longer needed: ") + a.file +
                               " -> " + a.included);
        }
    }
    std::string report;
    for (const std::string& f : failures) report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " include(s) against the layers:\n"
                                  << report;
}

// The analysers compute every spectrum; the display, the main window and the windows read their
// lines from the spectrum feed. Nothing in analysis/ may include from those, whatever the
// allow-list above says: what an analyser needs from them is handed to it.
bool ReachesAboveTheAnalysers(const std::string& included)
{
    return included.rfind("app/", 0) == 0 || included.rfind("display/", 0) == 0 ||
           included.rfind("media/server/", 0) == 0 || included.find("/ui/") != std::string::npos ||
           included.rfind("ui/", 0) == 0;
}

TEST(IncludeLayers, TheAnalysersIncludeNothingOfTheirReaders)
{
    for (const char* included : {"app/main_window.h", "display/waterfall_state.h", "app/ui/win_main.h",
                                 "display/ui/palette_editor.h", "media/server/export.h"}) {
        EXPECT_TRUE(ReachesAboveTheAnalysers(included)) << included;
        EXPECT_EQ(UpwardIncludes("analysis/analyser.cpp",
                                 std::string("#include \"") + included + "\"\n").size(),
                  1u)
            << included;
    }
    for (const char* included : {"analysis/analyser.h", "engine/sound_thread.h", "dsp/spectrum_feed.h",
                                 "config/user_config.h", "media/analysis_input_record.h"}) {
        EXPECT_FALSE(ReachesAboveTheAnalysers(included)) << included;
    }

    const fs::path analysis = fs::path(TELVORO_SOURCE_DIR) / "src" / "analysis";
    ASSERT_TRUE(fs::is_directory(analysis)) << analysis;
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::string report;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(analysis)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        ++files;
        std::istringstream lines(ReadFile(entry.path()));
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) {
            std::smatch match;
            if (std::regex_search(line, match, kInclude) && ReachesAboveTheAnalysers(match[1].str())) {
                report += entry.path().filename().string() + ":" + std::to_string(number) + ": " +
                          match[1].str() + "\n";
            }
        }
    }
    EXPECT_GT(files, 10);
    EXPECT_TRUE(report.empty()) << "analysis/ includes from its readers:\n" << report;
}

}  // namespace

}  // namespace include_layers_test
