// The running program with its sound input switched off in the settings and the signal
// generator on, on a machine whose ALSA knows no sound card: the spectra it stores (read back
// through its own HTTP server as JSON) carry the generator's three default tones at 900, 1000
// and 1100 Hz, each at its amplitude of 0.1 (-20 dB), over an empty band; and a headless
// browser on the program's web receiver page shows those tones in its waterfall and hears audio.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/media_test_support.h"
#include "support/alsa_config.h"
#include "support/test_support.h"

extern char** environ;

namespace generator_without_input_test {

namespace {

// One spectrum of the JSON export: the frequency of bin 0, the bin width and the bins in dB.
struct ExportedSpectrum {
    long long index = -1;
    double f1 = 0.0;
    double binWidth = 0.0;
    std::vector<double> bins;
};

// The number after "key": in text, or NaN.
double NumberAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\"" + key + "\":");
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + key.size() + 3, nullptr);
}

// The first spectrum of an export answer; index -1 when the answer holds none.
ExportedSpectrum ParseFirstSpectrum(const std::string& body)
{
    ExportedSpectrum s;
    const size_t binsAt = body.find("\"bins\":[");
    if (binsAt == std::string::npos) return s;
    const std::string head = body.substr(0, binsAt);
    s.f1 = NumberAfter(head, "f1");
    s.binWidth = NumberAfter(head, "bw");
    const double index = NumberAfter(head, "index");
    const char* p = body.c_str() + binsAt + 8;
    while (*p != '\0' && *p != ']') {
        while (*p == ' ' || *p == '\r' || *p == '\n' || *p == ',') ++p;
        if (*p == ']' || *p == '\0') break;
        if (std::strncmp(p, "null", 4) == 0) {
            s.bins.push_back(-1000.0);
            p += 4;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) return s;  // malformed: index stays -1
        s.bins.push_back(v);
        p = end;
    }
    if (std::isfinite(index)) s.index = static_cast<long long>(index);
    return s;
}

// The body of a GET on the loopback port, or "" when there was no 200 answer.
std::string HttpGet(int port, const std::string& path)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return "";
    timeval timeout{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[65536];
        for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    const size_t bodyAt = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.find(" 200 ") > answer.find("\r\n") || bodyAt == std::string::npos) {
        return "";
    }
    return answer.substr(bodyAt + 4);
}

// The highest bin within `halfWidth` Hz of f.
double PeakNear(const ExportedSpectrum& s, double f, double halfWidth)
{
    double peak = -1000.0;
    for (size_t i = 0; i < s.bins.size(); ++i) {
        if (std::abs(s.f1 + static_cast<double>(i) * s.binWidth - f) <= halfWidth) peak = std::max(peak, s.bins[i]);
    }
    return peak;
}

class GeneratorWithoutInput : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(config_.path() + "/telvoro");
        test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt", "data_files=" + data_.path() + "\n");
        test_support::WriteFile(config_.file("asound.conf"), test_support::kAlsaDefaultMissing);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the program on the data folder, with the offscreen display and ALSA's own
    // configuration replaced by one whose only device is a card that no machine has.
    void Launch()
    {
        const std::string program = std::string(TELVORO_BINARY_DIR) + "/telvoro";
        std::vector<std::string> environment = {
            "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + config_.path(),
            "HOME=" + data_.path(), "ALSA_CONFIG_PATH=" + config_.file("asound.conf")};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            for (const char* kept : {"PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS="}) {
                if (entry.rfind(kept, 0) == 0) environment.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string argv0 = program;
        char* argv[] = {argv0.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
    }

    // Polls the export until it holds a spectrum whose index reaches `index` (the first ones
    // may have been computed over a ring that was still filling); at most two minutes, as a
    // loaded machine runs the sanitized program slowly.
    ExportedSpectrum WaitForSpectrum(int port, long long index)
    {
        ExportedSpectrum s;
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                ADD_FAILURE() << "the program ended early";
                return s;
            }
            s = ParseFirstSpectrum(HttpGet(port, "/_fft_expt.json"));
            if (s.index >= index) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return s;
    }

    // The system's python3: Debian's packages (python3-websockets among them) live there.
    static std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

    // Runs the browser driver with the port and `args`, without standard input, at most two
    // minutes long; what it printed.
    std::string RunChromium(int port, const std::vector<std::string>& args)
    {
        const std::string python = Python();
        const std::string script = std::string(TELVORO_SOURCE_DIR) + "/tests/support/chromium_page.py";
        const std::string portText = std::to_string(port);
        const std::string out = data_.file("chromium.out");
        std::vector<char*> argv = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                                   const_cast<char*>(portText.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return "";
        bool exited = false;
        for (int i = 0; i < 1200 && !exited; ++i) {
            exited = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return test_support::ReadFile(out);
    }

    test_support::TempDir data_;
    test_support::TempDir runtime_;
    test_support::TempDir config_;
    pid_t pid_ = 0;
};

TEST_F(GeneratorWithoutInput, SpectrumCarriesTheDefaultTones)
{
    const int port = media_test::FreeLoopbackPort();
    test_support::WriteFile(data_.file("MCONFIG.INI"),
                            "[HTTP_SERVER]\nOptions=1\nPortNr=" + std::to_string(port) + "\n");
    test_support::WriteFile(data_.file("SETTINGS.INI"),
                            "[SOUND_THREAD]\nStartSoundThread=1\nStartSoundInput=0\nStartSoundOutput=0\n"
                            "StartSignalGenerator=1\n");
    Launch();
    const ExportedSpectrum s = WaitForSpectrum(port, 2);
    ASSERT_GE(s.index, 2) << "no spectrum was stored";
    ASSERT_GT(s.binWidth, 0.0);
    ASSERT_LT(s.binWidth, 5.0);
    ASSERT_GT(s.f1 + static_cast<double>(s.bins.size()) * s.binWidth, 2000.0);
    for (const double tone : {900.0, 1000.0, 1100.0}) {
        const double peak = PeakNear(s, tone, 2.0 * s.binWidth + 0.5);
        EXPECT_GT(peak, -23.0) << tone << " Hz";
        EXPECT_LT(peak, -17.0) << tone << " Hz";
    }
    // Away from the tones (and their window's skirts) the band stays empty: no other source
    // reached the analyser.
    double elsewhere = -1000.0;
    for (size_t i = 0; i < s.bins.size(); ++i) {
        const double f = s.f1 + static_cast<double>(i) * s.binWidth;
        if (std::abs(f - 900.0) > 30.0 && std::abs(f - 1000.0) > 30.0 && std::abs(f - 1100.0) > 30.0) {
            elsewhere = std::max(elsewhere, s.bins[i]);
        }
    }
    EXPECT_LT(elsewhere, -80.0);
}

// Headless Chromium, driven over its DevTools protocol, loads the web receiver's page from the
// running program: the generator's tones, analysed by the sound thread, reach the browser as
// spectrum frames and audio frames, and the waterfall's brightest column is where one of the
// tones' frequencies maps on the announced span.
TEST_F(GeneratorWithoutInput, BrowserWaterfallShowsTheTones)
{
    if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    if (std::system((Python() + " -c 'import websockets' >/dev/null 2>&1 </dev/null").c_str()) != 0) {
        GTEST_SKIP() << "python3-websockets is not installed";
    }
    const int port = media_test::FreeLoopbackPort();
    test_support::WriteFile(data_.file("MCONFIG.INI"), "[HTTP_SERVER]\nOptions=1\nPortNr=" + std::to_string(port) +
                                                           "\nWebPageDir=" + std::string(TELVORO_SOURCE_DIR) +
                                                           "/data/server_pages\n");
    test_support::WriteFile(data_.file("SETTINGS.INI"),
                            "[SOUND_THREAD]\nStartSoundThread=1\nStartSoundInput=0\nStartSoundOutput=0\n"
                            "StartSignalGenerator=1\n");
    Launch();
    ASSERT_GE(WaitForSpectrum(port, 2).index, 2) << "no spectrum was stored";
    const std::string shot = std::string(TELVORO_BINARY_DIR) + "/web_receiver_generator.png";
    // Per column, the level (dB) averaged over the lines painted so far (the newest on top),
    // read back from each pixel's colour through the page's own colour scale; the loudest
    // column and the columns where the tones' frequencies map on the announced span.
    const std::string out = RunChromium(
        port, {shot, "(window.owrxStats || {}).fft >= 10 && owrxStats.aud >= 5 && owrxStats.lines >= 10",
               "stats=JSON.stringify(window.owrxStats || {})", R"JS(canvas=(function () {
            var c = document.getElementById('waterfall');
            var rows = Math.max(1, Math.min(c.height, window.owrxStats.lines));
            var d = c.getContext('2d').getImageData(0, 0, c.width, rows).data;
            var scale = [];
            for (var k = 0; k <= 200; k++) {
                var dB = levels.min + (levels.max - levels.min) * k / 200;
                scale.push({dB: dB, rgb: colourOf(dB)});
            }
            var sums = new Array(c.width).fill(0);
            for (var i = 0; i < d.length; i += 4) {
                var nearest = scale[0], distance = 1e9;
                for (var k = 0; k < scale.length; k++) {
                    var q = scale[k].rgb;
                    var e = (q[0] - d[i]) * (q[0] - d[i]) + (q[1] - d[i + 1]) * (q[1] - d[i + 1]) +
                            (q[2] - d[i + 2]) * (q[2] - d[i + 2]);
                    if (e < distance) { distance = e; nearest = scale[k]; }
                }
                sums[(i / 4) % c.width] += nearest.dB;
            }
            var best = 0;
            for (var x = 1; x < c.width; x++) if (sums[x] > sums[best]) best = x;
            var sorted = sums.slice().sort(function (a, b) { return a - b; });
            var toColumn = function (f) {
                return Math.round((f - (spectrum.centre - spectrum.span / 2)) * (spectrum.points - 1) / spectrum.span);
            };
            // A point shows the loudest bin between its left neighbour and itself, so a tone
            // lands on the column of its frequency or the next one.
            var levelAt = function (f) {
                return Math.round(Math.max(sums[toColumn(f)], sums[toColumn(f) + 1]) / rows);
            };
            return JSON.stringify({width: c.width, rows: rows, best: best,
                                   bestLevel: Math.round(sums[best] / rows),
                                   medianLevel: Math.round(sorted[Math.floor(sorted.length / 2)] / rows),
                                   col900: toColumn(900), col1000: toColumn(1000), col1100: toColumn(1100),
                                   level900: levelAt(900), level1000: levelAt(1000), level1100: levelAt(1100)});
        })())JS"});
    const auto number = [&](const std::string& key) {
        const size_t at = out.find("\"" + key + "\": ");
        return at == std::string::npos ? -1L : std::strtol(out.c_str() + at + key.size() + 4, nullptr, 10);
    };
    EXPECT_GE(number("fft"), 10) << out;
    EXPECT_GE(number("aud"), 5) << out;
    EXPECT_GE(number("lines"), 10) << out;
    ASSERT_GT(number("width"), 0) << out;
    const long best = number("best");
    bool onATone = false;
    for (const char* tone : {"col900", "col1000", "col1100"}) {
        onATone = onATone || best == number(tone) || best == number(tone) + 1;
    }
    EXPECT_TRUE(onATone) << out;
    // The loudest column at the tones' -20 dB (the coder and the colour scale keep it within a
    // few dB); every tone's column stands out of the band, which stays at the bottom of the
    // scale. (A line's coder starts each line afresh and climbs out of the empty band's depth
    // in steps, so the first tones of a line may show lower than their level.)
    EXPECT_GE(number("bestLevel"), -24) << out;
    EXPECT_LE(number("bestLevel"), -16) << out;
    EXPECT_LT(number("medianLevel"), -80) << out;
    for (const char* tone : {"level900", "level1000", "level1100"}) {
        EXPECT_GT(number(tone), number("medianLevel") + 40) << tone << " " << out;
    }
}

}  // namespace

}  // namespace generator_without_input_test
