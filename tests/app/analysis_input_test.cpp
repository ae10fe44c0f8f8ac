// Analysis input from files made by sox: opening wave, raw and text files, the direct (fast)
// analysis into the analysers' sample rings and from there, through the analyser FFT, into the
// spectrum buffer; the analysis through the processing chain by the real sound thread (with the
// rows of a recording's ".aux" file, which the script reads, also when the file loops); moving
// through a play list; streams from a loopback source and refused streams; and the M3U
// redirector rule.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/file_analysis_commands.h"
#include "app/main_loop.h"
#include "app/main_window_services.h"
#include "app/start_stop_menu.h"
#include "analysis/input/stream_open.h"
#include "app/window_script_objects.h"
#include "app_test_support.h"
#include "config/defaults.h"
#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "analysis/spectra_from_analyser.h"
#include "display/spectrum_buffer.h"
#include "display/waterfall_annotations.h"
#include "dsp/analyser_fft.h"
#include "dsp/sample_ring.h"
#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/engine_test_support.h"
#include "engine/input_sources.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "media/audio_file_io.h"
#include "media/media_test_support.h"
#include "media/stream_log.h"
#include "media/webstream.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"
#include "support/test_support.h"

namespace analysis_input_test {

namespace {

using app_test::AppTest;
using media_test::HaveTool;
using media_test::RunTool;

constexpr int kFftSize = 1024;
constexpr double kRate = 8000.0;

class AnalysisInput : public AppTest {
  protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
        CFG_LoadDefaults();
        T_AnalyserChannelConfig& c = UConfig.Analyser[0].Channel[0];
        c.NrOfSamples = kFftSize;
        c.RateDivisor = 1;
        c.ComplexFFT = CFG_FFT_REAL;
        UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
        UConfig.PlayInLoops = 0;
        for (auto& ring : BigBuffers) BIGBUF_Delete(&ring);
    }
    void TearDown() override
    {
        CloseAnalysisInput();
        for (auto& ring : BigBuffers) BIGBUF_Delete(&ring);
        CFG_LoadDefaults();  // an opened file set the program's rate to its own
        AppTest::TearDown();
    }

    // A sox-made file; extra are sox's output options and effect, e.g. {"synth", "2", "sine", "1000"}.
    std::string Sox(const std::string& name, const std::vector<std::string>& format,
                    const std::vector<std::string>& effect)
    {
        std::vector<std::string> args = {"sox", "-n"};
        args.insert(args.end(), format.begin(), format.end());
        const std::string path = dir_.file(name);
        args.push_back(path);
        args.insert(args.end(), effect.begin(), effect.end());
        EXPECT_EQ(RunTool(args).exitCode, 0) << name;
        return path;
    }

    std::string MonoTone(const std::string& name, double seconds, double hertz)
    {
        return Sox(name, {"-r", "8000", "-c", "1", "-b", "16"},
                   {"synth", std::to_string(seconds), "sine", std::to_string(hertz), "vol", "0.5"});
    }

    void UseList(const std::vector<std::string>& names)
    {
        PLAYLIST_Clear(&AudioPlayList);
        for (const std::string& n : names) PLAYLIST_Add(&AudioPlayList, n.c_str(), 0, PLAYLIST_ADD_APPEND);
    }

    // Plays the analysis driver's part: blocks of kFftSize points from ring 0 through the
    // analyser FFT into spectra, appended to the buffer, until the input has no more data.
    void AnalyseIntoBuffer(CSpectrumBuffer* buffer)
    {
        Cfft fft(kFftSize, false, false, CFG_WINDOW_HANN, 0);
        ASSERT_TRUE(fft.IsValid());
        std::vector<float> block(kFftSize);
        std::vector<float> magnitudes(kFftSize / 2);
        T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kFftSize / 2);
        uint64_t readIndex = 0;
        for (int guard = 0; guard < 10000; ++guard) {
            // Not enough yet: the driver tries again on its next cycle while the input lasts.
            if (FillRingsFromFile(readIndex, kFftSize, kFftSize) != 1) {
                if (AnalysisInputFile.IsInputOpen() != 0) continue;
                break;
            }
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            T_BigBuf* ring = BigBuffers[0].load();
            ASSERT_EQ(BIGBUF_ReadSamples(ring, BIGBUF_READ_ALL_OR_NOTHING, kFftSize, &readIndex, &ci,
                                         block.data()),
                      kFftSize);
            fft.CalcSpectrum(block.data(), 1, 0, 1.0F, magnitudes.data(), kFftSize / 2);
            ASSERT_TRUE(MakeSpectrumFromFft(&spectrum, SPECSRC_REAL_MAGNITUDES, CFG_WINDOW_HANN, 0,
                                            magnitudes.data(), nullptr, kFftSize / 2, kRate, 0.0,
                                            kFftSize, 0.0, 0, 0, ring, &ci));
            buffer->AppendSpectrum(spectrum);
        }
        DeleteSpectrum(&spectrum);
    }

    test_support::TempDir dir_;
};

int PeakBin(const T_SPECTRUM* s)
{
    int best = 0;
    for (int i = 1; i < s->iNrOfBins; ++i) {
        if (GetSpectrumBinMagnitude(s, i) > GetSpectrumBinMagnitude(s, best)) best = i;
    }
    return best;
}

// Every spectrum in the buffer holds the tone's peak, at the analyser's bin width, stamped one
// FFT block after the one before from start on.
void ExpectToneAtTimes(CSpectrumBuffer& buffer, double hertz, double start, double tolerance)
{
    const int expectedBin = static_cast<int>(std::lround(hertz / (kRate / kFftSize)));
    uint64_t index = buffer.GetOldestIndexInMemory();
    for (int k = 0; k < buffer.GetCount(); ++k, ++index) {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kFftSize / 2);
        ASSERT_TRUE(buffer.GetSpectrumByIndex(index, &s)) << k;
        EXPECT_EQ(PeakBin(s), expectedBin) << k;
        EXPECT_NEAR(s->dblBinWidth_Hz, kRate / kFftSize, 1e-9);
        EXPECT_NEAR(s->dblUnixTime, start + k * kFftSize / kRate, tolerance) << k;
        DeleteSpectrum(&s);
    }
}

TEST_F(AnalysisInput, FastAnalysisPutsTheTonesPeakIntoTheSpectrumBufferAtItsTimes)
{
    const std::string path = MonoTone("tone.wav", 3.0, 1000.0);
    UseList({path});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_DIRECT);
    EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, kRate);
    EXPECT_EQ(AudioFileParams.Channels, 1);
    EXPECT_EQ(AudioFileParams.NumberOfSamples, 24000);
    EXPECT_EQ(SOUND_InputKind.load(), SOUND_IO_AUDIO_FILE);
    EXPECT_STREQ(SpecDispStatusText[4], "Input file opened");
    EXPECT_STREQ(SpecDispStatusText[5], "tone.wav");
    EXPECT_TRUE(IsAnalysisInputRunning());
    // The engine and the display see the file being analysed at its own rate.
    EXPECT_TRUE(SOUND_IsFileAnalysisRunning());
    EXPECT_TRUE(SPECDISP_IsAnalysingFile());
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L0), kRate);
    EXPECT_DOUBLE_EQ(SPECDISP_GetAnalyserInputRate(0, 0), kRate);

    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(4 << 20, nullptr, SPECTRUM_TYPE_REAL, kFftSize / 2, 0, true));
    AnalyseIntoBuffer(&buffer);
    ASSERT_EQ(buffer.GetCount(), 24000 / kFftSize);  // whole blocks of the 3-second file

    ExpectToneAtTimes(buffer, 1000.0, AudioFileParams.StartTime, 1e-6);
    // Read to the end: the input was closed, the play list holds nothing further.
    EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
    EXPECT_EQ(MoreFileData, 0);
    AnalyseWithoutSoundThread();
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    EXPECT_STREQ(SpecDispStatusText[4], "File analysis done");
    EXPECT_FALSE(IsAnalysisInputRunning());
    EXPECT_FALSE(SOUND_IsFileAnalysisRunning());
}

TEST_F(AnalysisInput, ClosingWithTheDebugOptionLeavesATextInTheWaterfall)
{
    const std::string path = MonoTone("marked.wav", 0.2, 1000.0);
    UConfig.WaveAnalysisOptions |= CFG_FILE_ANALYSIS_DEBUG;
    UseList({path});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, 0, false));
    SpecDispWaterfallTextCount = 0;
    CloseAnalysisInput();
    ASSERT_EQ(SpecDispWaterfallTextCount, 1);
    const T_SpectrumTextMessage& text = SpecDispWaterfallTexts[0];
    EXPECT_NE(std::strstr(text.szText, "Closing "), nullptr) << text.szText;
    EXPECT_NE(std::strstr(text.szText, "marked.wav"), nullptr) << text.szText;
    EXPECT_EQ(text.iSection, SPECTRUM_TEXT_ALL_SECTIONS);
    EXPECT_GT(text.dblUnixTime, 0.0);  // stamped with the time of closing
    SpecDispWaterfallTextCount = 0;
}

TEST_F(AnalysisInput, FastAnalysisMovesThroughThePlayList)
{
    UseList({MonoTone("a.wav", 0.5, 500.0), MonoTone("b.wav", 0.5, 2000.0)});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(4 << 20, nullptr, SPECTRUM_TYPE_REAL, kFftSize / 2, 0, true));
    AnalyseIntoBuffer(&buffer);
    EXPECT_EQ(AudioPlayList.CurrentIndex, 1);
    ASSERT_EQ(buffer.GetCount(), 8000 / kFftSize);  // one second of samples in whole blocks
    T_SPECTRUM* first = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kFftSize / 2);
    T_SPECTRUM* last = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kFftSize / 2);
    ASSERT_TRUE(buffer.GetSpectrumByIndex(buffer.GetOldestIndexInMemory(), &first));
    ASSERT_TRUE(buffer.GetSpectrumByIndex(buffer.GetLastAppendedIndex(), &last));
    EXPECT_EQ(PeakBin(first), 64);   // 500 Hz
    EXPECT_EQ(PeakBin(last), 256);   // 2 kHz
    DeleteSpectrum(&first);
    DeleteSpectrum(&last);
}

TEST_F(AnalysisInput, StereoFileFeedsTheSecondChannelsRing)
{
    const std::string path = Sox("st.wav", {"-r", "8000", "-c", "2", "-b", "16"},
                                 {"synth", "0.5", "sine", "1000", "sine", "3000"});
    UConfig.Analyser[0].ConnectSpectrumCh2To = 2;
    UseList({path});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_EQ(AudioFileParams.Channels, 2);
    EXPECT_EQ(AudioFileParams.IQ, 0);  // nobody was asked: not interactive
    ASSERT_EQ(FillRingsFromFile(0, 2048, 2048), 1);
    std::vector<float> left(2048), right(2048);
    uint64_t li = 0, ri = 0;
    ASSERT_EQ(BIGBUF_ReadSamples(BigBuffers[0].load(), 0, 2048, &li, nullptr, left.data()), 2048);
    ASSERT_EQ(BIGBUF_ReadSamples(BigBuffers[1].load(), 0, 2048, &ri, nullptr, right.data()), 2048);
    // sox's channels in the right rings: count the zero crossings of each.
    auto crossings = [](const std::vector<float>& v) {
        int n = 0;
        for (size_t i = 1; i < v.size(); ++i) n += (v[i - 1] < 0.0F) != (v[i] < 0.0F) ? 1 : 0;
        return n;
    };
    EXPECT_NEAR(crossings(left), 2 * 1000 * 2048 / 8000, 3);
    EXPECT_NEAR(crossings(right), 2 * 3000 * 2048 / 8000, 3);
}

TEST_F(AnalysisInput, IQFilesGoIntoRingZeroAsPairs)
{
    const std::string path = Sox("iq.wav", {"-r", "8000", "-c", "2", "-b", "16"},
                                 {"synth", "0.5", "sine", "1000", "sine", "1000", "remix", "1", "2"});
    UConfig.Analyser[0].Channel[0].ComplexFFT = CFG_FFT_COMPLEX_IQ;
    UseList({path});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_EQ(AudioFileParams.IQ, 1);
    ASSERT_EQ(FillRingsFromFile(0, 1000, 1000), 1);
    T_BigBufStatus status{};
    ASSERT_EQ(BIGBUF_GetStatus(BigBuffers[0].load(), &status), 1);
    EXPECT_EQ(status.SampleType, BIGBUF_TYPE_IQ);
    EXPECT_GE(status.WriteCounter, 2000U);  // two values per point
}

TEST_F(AnalysisInput, RawAndTextFilesTakeTheirFormatFromTheSettings)
{
    const std::string raw = Sox("tone.raw", {"-r", "8000", "-c", "1", "-b", "16", "-e", "signed",
                                             "-t", "raw"},
                                {"synth", "0.5", "sine", "1500"});
    UConfig.WaveAnalysisRawDataType = 2;
    UConfig.WaveAnalysisRawTypeFlags = 0;
    UConfig.WaveAnalysisRawNChannels = 1;
    UConfig.WaveAnalysisRawFileSampleRate = 8000.0;
    UseList({raw});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, 8000.0);
    EXPECT_EQ(AudioFileParams.NumberOfSamples, 4000);
    CloseAnalysisInput();

    // The text variant: sox's samples written as an audio text file.
    const std::string f32 = Sox("tone.f32", {"-r", "8000", "-c", "1", "-t", "f32"},
                                {"synth", "0.5", "sine", "1500"});
    const std::string bytes = test_support::ReadFile(f32);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    const std::string text = dir_.file("tone.txt");
    media_test::WriteFile(text, AUDIO_FILE_TYPE_TEXT, 16, 1, 8000.0, samples);
    UseList({text});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, 8000.0);
    ASSERT_EQ(FillRingsFromFile(0, 3000, 3000), 1);
}

TEST_F(AnalysisInput, MissingFileFailsWithStatusAndMessage)
{
    UseList({dir_.file("missing.wav")});
    EXPECT_FALSE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_PLAY, 0, false));
    EXPECT_STREQ(SpecDispStatusText[4], "File-Open-error");
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    EXPECT_FALSE(IsAnalysisInputRunning());
    EXPECT_TRUE(app_test::HistoryHas(app_test::DrainErrorHistory(), "Could not open"));
}

// The reason of a failed open is in view on the status line at once; the next good file takes
// it away.
TEST_F(AnalysisInput, AFailedOpenPutsItsReasonInViewUntilTheNextGoodFile)
{
    UseList({dir_.file("missing.wav")});
    EXPECT_FALSE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, 0, false));
    EXPECT_STREQ(SpecDispStatusText[ANALYSIS_INPUT_STATUS_SLOT], "Could not open missing.wav - _open failed: No such file or directory");
    EXPECT_EQ(SpecDispCurrentStatusSlot, ANALYSIS_INPUT_STATUS_SLOT);
    EXPECT_EQ(SpecDispStatusLifetimeMs[ANALYSIS_INPUT_STATUS_SLOT], 0);  // until replaced

    // A long name gives way to the reason.
    const std::string longName = dir_.file(std::string(120, 'n') + ".wav");
    UseList({longName});
    EXPECT_FALSE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, 0, false));
    const std::string shown = SpecDispStatusText[ANALYSIS_INPUT_STATUS_SLOT];
    EXPECT_EQ(shown.rfind("Could not open nnn", 0), 0U) << shown;
    EXPECT_NE(shown.find(".. - _open failed"), std::string::npos) << shown;
    EXPECT_LE(shown.size(), 80U);

    UseList({MonoTone("tone.wav", 0.5, 1000.0)});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, 0, false));
    EXPECT_STREQ(SpecDispStatusText[ANALYSIS_INPUT_STATUS_SLOT], "");
}

// A file that ends before its header says is reported once, not at every turn of a play list
// in a loop; opened anew after the input closed, it is reported again.
TEST_F(AnalysisInput, AFileThatEndsEarlyIsReportedOncePerPlay)
{
    const std::string cut = dir_.file("cut.wav");
    test_support::WriteFile(cut, media_test::WaveEndingEarly(8000, 16000, 4000));
    const std::string notice = "ends early: 0.500 s of the 2.000 s in its header";
    auto reports = [&] {
        int n = 0;
        for (const std::string& line : app_test::DrainErrorHistory()) n += line.find(cut + " " + notice) != std::string::npos;
        return n;
    };
    UConfig.PlayInLoops = 1;
    UseList({cut});
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    EXPECT_EQ(reports(), 1);
    EXPECT_STREQ(SpecDispStatusText[ANALYSIS_INPUT_STATUS_SLOT], ("cut.wav " + notice).c_str());
    EXPECT_EQ(SpecDispCurrentStatusSlot, ANALYSIS_INPUT_STATUS_SLOT);
    EXPECT_EQ(SpecDispStatusLifetimeMs[ANALYSIS_INPUT_STATUS_SLOT], ANALYSIS_INPUT_NOTICE_MS);
    EXPECT_EQ(AudioFileParams.NumberOfSamples, 4000);  // what it holds

    // It plays what it holds, and the loop starts it again without a second report.
    ASSERT_EQ(FillRingsFromFile(0, 4000, 4000), 1);
    ASSERT_EQ(FillRingsFromFile(4000, 4000, 4000), 1);
    EXPECT_EQ(AnalysisInputFile.GetTotalSampleCount(), 4000U);
    EXPECT_EQ(reports(), 0);

    CloseAnalysisInput();
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, 0, false));
    EXPECT_EQ(reports(), 1);
}

// A stream that cannot be reached is refused, and the history says why.
TEST_F(AnalysisInput, StreamsAreRefusedWithAClearMessage)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(media_test::FreeLoopbackPort()) + "/live";
    UseList({url});
    EXPECT_FALSE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_PLAY, 0, false));
    EXPECT_STREQ(SpecDispStatusText[4], "File-Open-error");
    const std::vector<std::string> history = app_test::DrainErrorHistory();
    EXPECT_TRUE(app_test::HistoryHas(history, "Web client couldn't open '" + url + "'."));
    EXPECT_TRUE(app_test::HistoryHas(history, "Failed to connect 127.0.0.1"));
}

// A server that answers with an Ogg content type but sends no Ogg: 600 bytes counting 0..255.
const char* kNotOggSource = R"PY(
import socket
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(4)
print(srv.getsockname()[1], flush=True)
while True:
    conn, _ = srv.accept()
    req = b''
    while b'\r\n\r\n' not in req:
        d = conn.recv(1024)
        if not d: break
        req += d
    try:
        conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n' + bytes(i % 256 for i in range(600)))
    except OSError:
        pass
    conn.close()
)PY";

std::vector<std::string> g_connectionLog;

// A stream that opens but is no audio of its type: the connection log shows the failure and
// the first bytes it received as a hex dump (at most 512 of them).
TEST_F(AnalysisInput, AFailedStreamOpenDumpsTheFirstBytesToTheConnectionLog)
{
    UConfig.StreamOptions &= ~CFG_STREAM_RECONNECT_INPUT;
    media_test::PythonServer source(kNotOggSource, "");
    ASSERT_GT(source.Port(), 0);
    g_connectionLog.clear();
    const T_WebstreamWindowHooks saved = WEBSTREAM_WindowHooks;
    WEBSTREAM_WindowHooks.Exists = [] { return true; };
    WEBSTREAM_WindowHooks.AddLines = [](const std::vector<std::string>& lines, bool, bool) {
        g_connectionLog.insert(g_connectionLog.end(), lines.begin(), lines.end());
    };
    const std::string url = "http://127.0.0.1:" + std::to_string(source.Port()) + "/live.ogg";
    UseList({url});
    const bool opened = OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_PLAY, 0, false);
    WEBSTREAM_WindowHooks = saved;
    ASSERT_FALSE(opened);
    const std::string title = "Dump of the initial bytes below (600 bytes received, 512 bytes displayed) :";
    const auto heading = std::find_if(g_connectionLog.begin(), g_connectionLog.end(), [&title](const std::string& line) {
        return line.size() >= title.size() && line.compare(line.size() - title.size(), title.size(), title) == 0;
    });
    ASSERT_NE(heading, g_connectionLog.end()) << [] {
        std::string all;
        for (const std::string& line : g_connectionLog) all += line + "\n";
        return all;
    }();
    ASSERT_GT(heading - g_connectionLog.begin(), 1);
    EXPECT_NE(heading[-2].find("Could not open \"" + url + "\""), std::string::npos) << heading[-2];
    EXPECT_EQ(heading[-1], std::string(75, '-'));
    ASSERT_GE(g_connectionLog.end() - heading, 34);
    EXPECT_EQ(heading[1].substr(0, 53), "0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(heading[32].substr(0, 53), "01F0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");
    EXPECT_EQ(heading[33], std::string(75, '-'));
}

// The stream is identified, opened and analysed like a file: the tone's peak in every
// spectrum, stamped with the sender's times.
TEST_F(AnalysisInput, AStreamFromALoopbackSourceIsAnalysedAtTheSendersTimes)
{
    UConfig.StreamOptions &= ~CFG_STREAM_RECONNECT_INPUT;
    media_test::PythonServer source(media_test::kToneSource, "3");
    ASSERT_GT(source.Port(), 0);
    // The address given on the command line, as in "telvoro http://127.0.0.1:PORT/".
    const std::string url = "http://127.0.0.1:" + std::to_string(source.Port()) + "/";
    PLAYLIST_Clear(&AudioPlayList);
    CMDLINE_Reset();
    SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 1, url.c_str());
    ASSERT_EQ(AudioPlayList.Count, 1);
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, kRate);
    EXPECT_EQ(AudioFileParams.Channels, 1);

    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(4 << 20, nullptr, SPECTRUM_TYPE_REAL, kFftSize / 2, 0, true));
    AnalyseIntoBuffer(&buffer);
    ASSERT_EQ(buffer.GetCount(), 24000 / kFftSize);  // whole blocks of the 3-second stream

    ExpectToneAtTimes(buffer, 1000.0, 1700000000.0, 1.0 / kRate);
}

// Mode 2: the sound thread reads the opened file through the processing chain into analyser
// ring 0, at the file's rate, and reports the end of the input to the play-list interface.
class ChainAnalysis : public engine_test::EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Opening 8 kS/s inputs sets the program's rate; later tests start from the settings
        // as they were.
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
        // As in a program that is running: a window test before may have closed its window,
        // and a closing program takes no status texts.
        InstanceInfo.Closing = 0;
        ReconnectCountdown = -1;  // no reconnect counting down: an earlier stream test may have left one
        PLAYLIST_Clear(&AudioPlayList);
        AudioFileParams = T_AudioFileParams{};
        UConfig.PlayInLoops = 0;
        UConfig.SrCalEnabled = 0;
        T_AnalyserConfig& a = UConfig.Analyser[0];
        a.ConnectSpectrumTo = NODE_L1;
        a.ConnectSpectrumTo_Q = 0;
        a.ConnectSpectrumCh2To = 0;
        a.Channel[0].RateDivisor = 1;
        a.Channel[0].ComplexFFT = CFG_FFT_REAL;
    }
    void TearDown() override
    {
        CloseAnalysisInput();
        EngineTest::TearDown();
        AudioFileParams = T_AudioFileParams{};
        PLAYLIST_Clear(&AudioPlayList);
        if (savedUser_) UConfig = *savedUser_;
    }

    // A sox-made tone of 8 kS/s.
    std::string Tone(const std::string& name, double seconds, double hertz)
    {
        const std::string path = dir_.file(name);
        EXPECT_EQ(RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth",
                           std::to_string(seconds), "sine", std::to_string(hertz), "vol", "0.5"})
                      .exitCode,
                  0);
        return path;
    }

    // Opens the play list's first entry for the chain and starts the real sound thread on it.
    void StartChainOn(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths) PLAYLIST_Add(&AudioPlayList, path.c_str(), 0, PLAYLIST_ADD_APPEND);
        ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_CHAIN, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                      false));
        UpdateAudioSettings();
        SOUND_CircuitRequest.store(1);
        SOUND_Housekeeping();
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
    }

    // Waits (on the real clock; the thread runs on the fake one and so as fast as it can) until
    // the condition holds; false after a minute.
    template <typename Condition>
    static bool WaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A requested stream is opened on a worker: the main timer's part, served until it is done.
    static bool FinishStreamOpen()
    {
        return WaitFor([] {
            ServiceStreamOpen();
            return !StreamOpenRunning();
        });
    }

    test_support::TempDir dir_;
    std::unique_ptr<T_UConfig> savedUser_;
};

TEST_F(ChainAnalysis, TheSoundThreadFeedsTheFilesToneIntoTheAnalyserRing)
{
    const std::string path = dir_.file("chain.wav");
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "1", "sine",
                       "1000", "vol", "0.5"})
                  .exitCode,
              0);
    PLAYLIST_Add(&AudioPlayList, path.c_str(), 0, PLAYLIST_ADD_APPEND);
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_CHAIN, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                  false));
    EXPECT_EQ(UConfig.SampleRate, 8000);
    UpdateAudioSettings();
    SOUND_CircuitRequest.store(1);
    SOUND_Housekeeping();
    EXPECT_DOUBLE_EQ(SOUND_InputSampleRate.load(), kRate);

    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    ASSERT_TRUE(WaitFor([] { return SOUND_FileFinished.load() != 0; }));
    ASSERT_EQ(SOUND_FileFinished.load(), 1);
    EXPECT_FALSE(IsAnalysisInputRunning());
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_IS_PLAYING, 0), 0);

    // The file's first samples are in the ring now. They are read before the input is closed:
    // with the input closed the thread runs the chain on silence as fast as its fake clock
    // lets it, and soon overwrites them.
    T_BigBuf* ring = BigBuffers[0].load();
    T_BigBufStatus status{};
    ASSERT_EQ(BIGBUF_GetStatus(ring, &status), 1);
    ASSERT_GE(status.WriteCounter, 4096U);
    std::vector<float> values(4096);
    uint64_t readIndex = 0;
    T_ChunkInfo info;
    ChunkInfo_Init(&info);
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 4096, &readIndex, &info, values.data()), 4096);
    EXPECT_DOUBLE_EQ(info.PrecSamplingRate, kRate);
    int crossings = 0;
    for (size_t i = 1; i < values.size(); ++i) crossings += (values[i - 1] < 0.0F) != (values[i] < 0.0F) ? 1 : 0;
    EXPECT_NEAR(crossings, 2 * 1000 * 4096 / 8000, 3);  // 1 kHz at 8 kS/s

    // Closed while the thread still runs: under its file-access lock.
    CloseAnalysisInput();
    EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
}

// The status line reads the file's position and name on the main thread while the sound
// thread reads the file (ThreadSanitizer checks that the two never touch it at once).
TEST_F(ChainAnalysis, TheStatusLineFollowsTheFileTheSoundThreadReads)
{
    StartChainOn({Tone("status.wav", 3.0, 1000.0)});
    T_MainWindow form;
    ASSERT_TRUE(WaitFor([&] {
        PostStatusTexts(form);
        return SOUND_FileFinished.load() != 0;
    }));
    PostStatusTexts(form);
    EXPECT_STREQ(SpecDispStatusText[APP_SLOT_FILE_POSITION], "Read 3 sec");
    EXPECT_STREQ(SpecDispStatusText[APP_SLOT_FILE_NAME], "status.wav");
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
}

// A card that did not open held the status line; the file being read takes it over.
TEST_F(ChainAnalysis, TheFileBeingReadTakesTheStatusLineFromAFailedCard)
{
    StartChainOn({Tone("job.wav", 1.0, 1000.0)});
    // The card's failure still standing (a recording, or a file read without the sound thread,
    // leaves the devices as they were).
    SPECDISP_SetStatusMessage(APP_SLOT_SOUND_THREAD | SPECDISP_STATUS_MAKE_CURRENT,
                              "no device driver present in SoundInOpen");
    SOUND_InputOpenFailed.store(1);
    T_MainWindow form;
    ASSERT_TRUE(WaitFor([&] {
        PostStatusTexts(form);
        return SOUND_FileFinished.load() != 0 || SpecDispCurrentStatusSlot == APP_SLOT_FILE_POSITION;
    }));
    EXPECT_EQ(SpecDispCurrentStatusSlot, APP_SLOT_FILE_POSITION);
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    SOUND_InputOpenFailed.store(0);
    SPECDISP_SetStatusMessage(APP_SLOT_SOUND_THREAD, nullptr);
    SpecDispCurrentStatusSlot = 0;
}

// The sound thread moves through the play list on its own; the main thread's questions about
// the list meanwhile see its index go from one entry to the next, never back. The thread runs
// as fast as it can, so whether the first entry is still seen depends on the scheduler: the
// first file is long enough that it usually is.
TEST_F(ChainAnalysis, ThePlayListsIndexFollowsTheSoundThread)
{
    StartChainOn({Tone("first.wav", 2.0, 500.0), Tone("second.wav", 0.5, 2000.0)});
    std::vector<int> indices;
    ASSERT_TRUE(WaitFor([&] {
        const int index = PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_CURRENT_INDEX, 0);
        if (indices.empty() || indices.back() != index) indices.push_back(index);
        return SOUND_FileFinished.load() != 0;
    }));
    const bool bothSeen = indices == std::vector<int>{0, 1};
    EXPECT_TRUE(bothSeen || indices == std::vector<int>{1}) << "indices seen: " << ::testing::PrintToString(indices);
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
}

// The main window's script objects ("wave" and the others) over a main window of hooks only,
// for as long as the object lives.
class WindowScriptObjects {
  public:
    WindowScriptObjects() : savedWindow_(InstanceInfo.MainWindow)
    {
        CLI_Init();
        InstanceInfo.MainWindow = &form_;
        EXPECT_EQ(APP_RegisterWindowScriptObjects(), 0);
    }
    ~WindowScriptObjects()
    {
        for (const char* keyword : {"rec", "wave", "window", "application"}) CLI_RegisterHandler(keyword, nullptr, 0);
        InstanceInfo.MainWindow = savedWindow_;
        SOUND_TakeAnalysisAuxText();  // nothing the thread handed over stays for later tests
        SOUND_AnalysisAuxText[0] = '\0';
    }
    WindowScriptObjects(const WindowScriptObjects&) = delete;
    WindowScriptObjects& operator=(const WindowScriptObjects&) = delete;

  private:
    T_MainWindow form_;
    void* savedWindow_;
};

// A recording of 12000 frames with "inf1" and ".aux" file: rows at 0 ("first", 50 N), 4000
// ("second", 51 N) and 8000 (52 N, which only ends the second row's range).
std::string RecordWithAuxRows(const std::string& path)
{
    C_AnyAudioFileIO out;
    T_ChunkInfo ci = media_test::MakeChunkInfo(kRate, 4000, 1);
    ci.UnixTime = 1700000000.0L;
    EXPECT_EQ(out.OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1 | AUDIO_OUT_AUX_FILE, 16, 1, &ci, 1.0, ' '), 1);
    const std::vector<float> block(4000, 0.25f);
    const char* texts[] = {"first", "second", "third"};
    for (int row = 0; row < 3; ++row) {
        ci.GpsSequence = row + 1;
        ci.GpsLatitude = 50.0 + row;
        ci.GpsLongitude = 10.0;
        EXPECT_EQ(out.WriteSamples(block.data(), &ci, texts[row]), 4000);
    }
    out.CloseFile();
    return path;
}

// The script's "wave.rd_info" follows the free text of the ".aux" row that covers the block the
// sound thread read last, and each block carries its row's position; when the player loops, the
// rows start again with the file.
TEST_F(ChainAnalysis, TheScriptReadsTheAuxRowOfTheBlockPlayedAndTheRowsRestartWithTheLoop)
{
    WindowScriptObjects scriptObjects;
    UConfig.PlayInLoops = 1;
    PLAYLIST_Add(&AudioPlayList, RecordWithAuxRows(dir_.file("rec.wav")).c_str(), 0, PLAYLIST_ADD_APPEND);
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_CHAIN, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    UpdateAudioSettings();
    SOUND_CircuitRequest.store(1);
    SOUND_Housekeeping();
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    // What the script and the block showed after each pass, each change noted once: two and a
    // half times through the file, so the loop goes back to its first frame twice.
    std::vector<std::string> seen;
    for (int pass = 0; pass < 200 && seen.size() < 8; ++pass) {
        ASSERT_TRUE(SOUND_Thread->RunPass());
        const script_test::Result text = script_test::Evaluate("wave.rd_info");
        ASSERT_EQ(text.error, 0);
        const double latitude = SOUND_Thread->WorkingChunkInfo.GpsLatitude;
        const std::string shown = text.s + " " + std::to_string(static_cast<int>(latitude + 0.5));
        if (seen.empty() || seen.back() != shown) seen.push_back(shown);
    }
    // After the rows the file's own record applies: its "inf1" text holds the first position.
    const std::vector<std::string> expected = {"first 50", "second 51", " 50", "first 50",
                                               "second 51", " 50", "first 50", "second 51"};
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(SOUND_Thread->RunPass());  // a text handed over that the script never read
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());

    // The next file, analysed directly, has no rows: the script reads its (empty) text, not the
    // one the thread left.
    const std::string plain = dir_.file("plain.wav");
    media_test::WriteFile(plain, AUDIO_FILE_TYPE_WAVE, 16, 1, kRate, media_test::TestSignal(8000, 1));
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, plain.c_str(), 0, PLAYLIST_ADD_APPEND);
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    ASSERT_EQ(FillRingsFromFile(0, 1024, 1024), 1);
    EXPECT_EQ(script_test::Evaluate("wave.rd_info").s, "");
}

// A stream asked for from the web-stream window replaces the play list and the analysis mode
// while the sound thread loops a file (and reads both when it rewinds).
TEST_F(ChainAnalysis, AStreamRequestReplacesTheLoopingFile)
{
    UConfig.PlayInLoops = 1;
    UConfig.StreamOptions &= ~CFG_STREAM_RECONNECT_INPUT;
    StartChainOn({Tone("loop.wav", 0.25, 1000.0)});
    // Two passes of 1024 samples read the 2000-sample file: twenty passes rewind it ten times.
    std::atomic<int32_t>& passes = SOUND_PublishedComponentStates[SOUND_PUB_LOOP_COUNTER];
    ASSERT_TRUE(WaitFor([&] { return passes.load() > 20; }));
    // Ten more, watched without synchronising with the thread: ThreadSanitizer then sees its
    // reads of the list and the mode and the writes below unordered unless a lock orders them.
    const int32_t seen = passes.load();
    ASSERT_TRUE(WaitFor([&] { return passes.load(std::memory_order_relaxed) > seen + 20; }));
    const std::string url = "http://127.0.0.1:" + std::to_string(media_test::FreeLoopbackPort()) + "/live";
    std::snprintf(UConfig.AnalysedStream, sizeof UConfig.AnalysedStream, "%s", url.c_str());
    WEBSTREAM_ConnectRequest = 1;
    ServiceWebStreamRequests();
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 0);
    ASSERT_TRUE(FinishStreamOpen());
    ASSERT_EQ(AudioPlayList.Count, 1);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, url.c_str());
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
    EXPECT_STREQ(SpecDispStatusText[4], "File-Open-error");  // nobody listens on that port
    EXPECT_EQ(ReconnectCountdown, -1);
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
}

// A stream that its server closes ends once it has been quiet for long enough; with automatic
// reconnection the main loop closes it, waits ten seconds of timer cycles and connects again.
TEST_F(ChainAnalysis, AClosedStreamIsReconnectedAfterTenSeconds)
{
    UConfig.StreamOptions |= CFG_STREAM_RECONNECT_INPUT;
    const std::string down = dir_.file("down");
    media_test::PythonServer source(media_test::kToneSource, ("1:" + down).c_str());
    ASSERT_GT(source.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(source.Port()) + "/";
    std::snprintf(UConfig.AnalysedStream, sizeof UConfig.AnalysedStream, "%s", url.c_str());
    StartChainOn({url});
    ASSERT_TRUE(IsAnalysisInputFileOpen());
    test_support::WriteFile(down, "");  // the sound thread's own re-open finds the server down
    // The reader's waits for bytes take real time; the quiet spell that ends a stream is
    // measured on the engine's clock, which only the test moves on.
    ASSERT_TRUE(WaitFor([&] {
        clock.Advance(0.01);
        return SOUND_FileFinished.load() != 0;
    }));
    EXPECT_EQ(SOUND_InputKind.load(), SOUND_IO_STREAM);
    APP_DrainStreamLog([](int, const char*) {});

    T_MainWindow form;
    HandleAnalysisInputEnd(form);
    std::vector<std::string> lines;
    APP_DrainStreamLog([&](int, const char* text) { lines.emplace_back(text); });
    // The stream's own lines may come in between.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Input stream broke down, auto re-connect in ~ 10 seconds..."),
              lines.end());
    EXPECT_FALSE(IsAnalysisInputFileOpen());
    const int cycles = 10000 / MainTimerIntervalMs;
    ASSERT_EQ(ReconnectCountdown, cycles - 1);  // the cycle that set it counts
    for (int i = 2; i < cycles; ++i) HandleAnalysisInputEnd(form);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 0);  // not one cycle early
    HandleAnalysisInputEnd(form);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 1);
    lines.clear();
    APP_DrainStreamLog([&](int, const char* text) { lines.emplace_back(text); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Trying to reconnect"), lines.end());

    std::filesystem::remove(down);
    ServiceWebStreamRequests();
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 0);
    ASSERT_TRUE(FinishStreamOpen());
    EXPECT_TRUE(IsAnalysisInputFileOpen());
    EXPECT_EQ(SOUND_FileFinished.load(), 0);
    EXPECT_EQ(ReconnectCountdown, 0);
    ReconnectCountdown = -1;  // idle again for the tests after this one
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
}

// While a worker opens the input stream the file object is the worker's: the sound thread's
// re-open of a stream that seems to have stopped (which would close the worker's connection
// under it) leaves the object alone, and does its work again once the open is over.
TEST_F(ChainAnalysis, TheSoundThreadsReconnectLeavesAStreamBeingOpenedAlone)
{
    UConfig.StreamOptions |= CFG_STREAM_RECONNECT_INPUT;
    media_test::PythonServer source(media_test::kToneSource, "3");
    ASSERT_GT(source.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(source.Port()) + "/";
    PLAYLIST_Add(&AudioPlayList, url.c_str(), 0, PLAYLIST_ADD_APPEND);
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_CHAIN, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    ASSERT_EQ(SOUND_InputFile.IsStream(), 1);
    const auto reopen = [] {
        std::mutex noThread;  // the sound thread's file lock, as the thread holds it
        std::unique_lock<std::mutex> lock(SOUND_Thread != nullptr ? SOUND_Thread->FileAccessLock : noThread);
        return SOUND_ReopenInputStream(lock);
    };
    for (int round = 0; round < 3; ++round) {
        {
            CSoundFileAccessLock lock;
            SOUND_InputFileOpening.store(1);  // what a worker's open announces
        }
        EXPECT_FALSE(reopen()) << round;
        {
            CSoundFileAccessLock lock;
            SOUND_InputFileOpening.store(0);
        }
        EXPECT_TRUE(reopen()) << round;
        EXPECT_TRUE(IsAnalysisInputFileOpen());
    }
}

// The sound thread re-opens a stream that ended against a server that hangs: it connects without
// its file lock, so the main thread's status queries, stop and open of the input come back while
// the re-open still waits for the server. A stop abandons the re-open (what it opens is closed);
// a new open begins on the main timer once the re-open is over.
class SilentReopen : public ChainAnalysis {
  protected:
    // The chain plays a stream whose server hangs every connection after the first one.
    void BeginSilentReopen()
    {
        UConfig.StreamOptions |= CFG_STREAM_RECONNECT_INPUT;
        const std::string down = dir_.file("down");
        source_ = std::make_unique<media_test::PythonServer>(media_test::kToneSource, ("1:" + down).c_str());
        ASSERT_GT(source_->Port(), 0);
        const std::string url = "http://127.0.0.1:" + std::to_string(source_->Port()) + "/";
        StartChainOn({url});
        ASSERT_TRUE(IsAnalysisInputFileOpen());
        test_support::WriteFile(down, "silent");
        ASSERT_TRUE(WaitFor([] { return SOUND_InputFileOpening.load() == SOUND_INPUT_REOPENING; }));
    }
    // The re-open begins, and a wave file becomes the play list's current entry meanwhile: long
    // enough that the sound thread, which reads as fast as it can, is still in it afterwards.
    std::string ChooseWaveDuringReopen()
    {
        const std::string wave = Tone("next.wav", 20.0, 500.0);
        BeginSilentReopen();
        CSoundFileAccessLock lock;
        PLAYLIST_Add(&AudioPlayList, wave.c_str(), 0, PLAYLIST_ADD_APPEND);
        AudioPlayList.CurrentIndex = 1;
        return wave;
    }
    void TearDown() override
    {
        WaitFor([] { return SOUND_InputFileOpening.load() == 0; });
        EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
        ChainAnalysis::TearDown();
        source_.reset();
    }
    std::unique_ptr<media_test::PythonServer> source_;
};

TEST_F(SilentReopen, AStopDoesNotWaitAndAbandonsTheReopen)
{
    BeginSilentReopen();
    EXPECT_FALSE(IsAnalysisInputFileOpen());
    double seconds = 0.0;
    std::string name;
    EXPECT_FALSE(GetAnalysisInputPosition(&seconds, &name));
    UpdatePlayListPosition(&AudioPlayList);
    CloseAnalysisInput();
    // The re-open waits seconds for the server: had a call waited for the file lock, the re-open
    // would be over by now.
    EXPECT_EQ(SOUND_InputFileOpening.load(), SOUND_INPUT_REOPENING);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    ASSERT_TRUE(WaitFor([] { return SOUND_InputFileOpening.load() == 0; }));
    {
        CSoundFileAccessLock lock;
        EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
    }
    EXPECT_FALSE(IsAnalysisInputFileOpen());
}

TEST_F(SilentReopen, ANewOpenBeginsOnTheMainTimerOnceTheReopenIsOver)
{
    const std::string wave = ChooseWaveDuringReopen();
    int outcomes = 0;
    bool opened = false;
    std::string openName;
    EXPECT_TRUE(OpenAnalysisInputThen(&AudioPlayList, ANALYSIS_MODE_CHAIN, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                      [&](bool ok) {
                                          ++outcomes;
                                          opened = ok;
                                          CSoundFileAccessLock lock;
                                          openName = AnalysisInputFile.GetOpenName();
                                      }));
    EXPECT_EQ(SOUND_InputFileOpening.load(), SOUND_INPUT_REOPENING);
    EXPECT_TRUE(StreamOpenRunning());
    EXPECT_EQ(outcomes, 0);
    ASSERT_TRUE(FinishStreamOpen());
    EXPECT_EQ(outcomes, 1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(openName, wave);
    EXPECT_EQ(AnalysisInputFile.IsStream(), 0);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_CHAIN);
}

// An open that needs the file object at once (not one of the main timer's) while the re-open
// still waits for the server: the re-open is withdrawn, and the open goes on once the sound
// thread says that the re-open is over. What the re-open connected is closed; the file is the
// input.
TEST_F(SilentReopen, AnOpenThatNeedsTheFileAtOnceWakesWhenTheReopenEnds)
{
    const std::string wave = ChooseWaveDuringReopen();
    ASSERT_EQ(SOUND_InputFileOpening.load(), SOUND_INPUT_REOPENING);
    EXPECT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_CHAIN, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
    EXPECT_FALSE(StreamOpenRunning());
    CSoundFileAccessLock lock;
    EXPECT_EQ(AnalysisInputFile.GetOpenName(), wave);
    EXPECT_EQ(AnalysisInputFile.IsStream(), 0);
    EXPECT_NE(AnalysisInputFile.IsInputOpen(), 0);
}

TEST(M3URedirector, OnlyAnHttpFirstLineIsFollowed)
{
    struct Case {
        std::string text;
        bool followed;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"http://host:8000/live.ogg\r\nhttp://other/\r\n", true, "http://host:8000/live.ogg"},
        {"  HTTPS://host/stream \n", true, "HTTPS://host/stream"},
        {"/etc/passwd\n", false, ""},
        {"file:///home/user/x.wav\n", false, ""},
        {"C:\\music\\a.wav\n", false, ""},
        {"rawtcp://host:1234\n", false, ""},
        {"#EXTM3U\nhttp://host/x\n", false, ""},
        {"http://\n", false, ""},
        {"http://a b/\n", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string url;
        EXPECT_EQ(ResolveM3URedirector(c.text.c_str(), static_cast<int>(c.text.size()), &url), c.followed)
            << c.text;
        EXPECT_EQ(url, c.url) << c.text;
    }
}

TEST(InputFileChoice, PlayListFromM3UAndFilesWithTheFiltersKind)
{
    test_support::TempDir dir;
    const std::string m3u = dir.file("list.M3U");
    test_support::WriteFile(m3u, "#EXTM3U\r\none.wav\r\n\r\n   two.ogg\r\n");
    T_PLAYLIST* list = new T_PLAYLIST{};
    PLAYLIST_Add(list, "old.wav", 0, PLAYLIST_ADD_APPEND);
    AddChosenInputFiles(list, {m3u, dir.file("three.dat"), dir.file("noextension")}, 3);
    ASSERT_EQ(list->Count, 3);
    EXPECT_STREQ(list->Entries[0].Name, "one.wav");
    EXPECT_STREQ(list->Entries[1].Name, "two.ogg");
    EXPECT_EQ(list->Entries[2].Tag, AUDIO_FILE_TYPE_RAW);  // filter 3: headerless
    delete list;
    EXPECT_EQ(InputFileFilterForKind(AUDIO_FILE_TYPE_M3U), 5);
    EXPECT_STREQ(InputFileFilterPattern(InputFileFilterForKind(AUDIO_FILE_TYPE_VT_BLOCK)), "*.vlfrx");
}

}  // namespace

}  // namespace analysis_input_test
