// The front end: choosing the back end by name and hint, refusing what it cannot serve with a
// clear text, round trips of every format through it, the time and rate it hands every
// block, parameters, and the small functions beside the class.
#include "media/audio_file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/media_test_support.h"
#include "support/fifo_watchdog.h"
#include "support/test_support.h"

namespace audio_file_io_test {

namespace {

using media_test::MakeChunkInfo;
using media_test::ReadAll;
using media_test::TestSignal;
using test_support::TempDir;

// Tests that loop over cases take a new object each time, so type, error text and counters start
// fresh.
std::unique_ptr<C_AnyAudioFileIO> NewFile() {
    return std::make_unique<C_AnyAudioFileIO>();
}

TEST(AudioFileIO, EveryFormatAndSampleTypeRoundTrips) {
    // The step field is the largest difference allowed between a written sample and the one read
    // back.
    struct Case {
        const char* name;
        int bits;
        double step;
    };
    // The 8-, 16- and 24-bit wave rows and the raw row allow two steps of their width: for 8 bits,
    // 2/128 is 1/64. The 32-bit row allows 0.0, so its samples must come back unchanged. Text gets
    // one step of 1/32767.
    const Case formats[] = {{"a.wav", 8, 1.0 / 64},       {"b.wav", 16, 2.0 / 32768},
                            {"c.wav", 24, 2.0 / 8388608}, {"d.wav", 32, 0.0},
                            {"e.raw", 16, 2.0 / 32768},   {"f.txt", 16, 1.0 / 32767}};
    for (const Case& f : formats) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << f.name << " " << channels << " channels");
            TempDir dir;
            const std::string path = dir.file(f.name);
            const std::vector<float> signal = TestSignal(777, channels);
            // A type of 0 leaves the choice of the format to the ending of the name, both here and
            // in the InOpen below.
            media_test::WriteFile(path, 0, f.bits, channels, 8000, signal);
            auto in = NewFile();
            if (std::string(f.name).ends_with(".raw")) {
                // Headerless: the caller tells the format, for the type, before the open.
                in->SetParameterByID(AUDIO_PARAM_FILE_TYPE, AUDIO_FILE_TYPE_RAW);
                in->SetDataType(2, 0);
                in->SetNrChannels(channels);
                in->SetSampleRate(8000);
            }
            ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1) << in->GetLastErrorText();
            EXPECT_EQ(in->GetNrChannels(), channels);
            EXPECT_EQ(in->GetSampleRate(), 8000);
            std::vector<float> left;
            std::vector<float> right;
            ASSERT_EQ(ReadAll(*in, &left, &right), 777);
            for (int i = 0; i < 777; ++i) {
                // The signal is interleaved while the reader splits it into two vectors. In
                // stereo, frame 5 is compared with signal[10] on the left and signal[11] on the
                // right; in mono the left is compared with signal[5].
                ASSERT_NEAR(left[i], signal[static_cast<size_t>(i) * channels], f.step) << i;
                if (channels == 2) {
                    ASSERT_NEAR(right[i], signal[2 * static_cast<size_t>(i) + 1], f.step) << i;
                }
            }
            // The counter runs in frames, so the stereo file also gives 777 and not 1,554.
            EXPECT_EQ(in->GetTotalSampleCount(), 777u);
        }
    }
}

// One object goes through the whole series of refusals, so a refused open must leave it able to
// take the next call.
TEST(AudioFileIO, OutputOptionsItCannotWriteAreRefused) {
    TempDir dir;
    auto out = NewFile();
    T_ChunkInfo ci = MakeChunkInfo(8000, 10, 3);
    // Twelve bits per sample is refused. The next open asks for 16 bits, so there it is the nine
    // channels that cause the refusal.
    EXPECT_EQ(out->OutOpen(dir.file("a.wav").c_str(), 0, 0, 0, 12, 3, &ci, 0.0, ' '), 0);
    EXPECT_EQ(out->GetLastErrorText(), "output-options not supported");
    EXPECT_EQ(out->OutOpen(dir.file("a.wav").c_str(), 0, 0, 0, 16, 9, &ci, 0.0, ' '), 0);
    EXPECT_EQ(out->GetLastErrorText(), "output-options not supported");
    // Bits and channels are acceptable this time, which lets the check for a null chunk info be
    // reached. WriteHeader makes the same check with no file open.
    EXPECT_EQ(out->OutOpen(dir.file("a.wav").c_str(), 0, 0, 0, 16, 1, nullptr, 0.0, ' '), 0);
    EXPECT_EQ(out->GetLastErrorText(), "missing chunk info");
    EXPECT_EQ(out->WriteHeader(nullptr), 0);
    EXPECT_EQ(out->GetLastErrorText(), "missing chunk info");
    // These options are valid and the chunk info is present, but the folder does not exist. The
    // open has to report failure and leave no output open.
    EXPECT_EQ(out->OutOpen(dir.file("no/such/folder/a.ogg").c_str(), 0, 0, 0, 16, 1, &ci, 0.0, ' '), 0);
    EXPECT_FALSE(out->IsOutputOpen());
}

TEST(AudioFileIO, InputsThatCannotOpenFailWithAClearText) {
    TempDir dir;
    // Four bytes hold the Ogg capture pattern and nothing more, so this file can be opened but
    // lacks its Vorbis headers.
    test_support::WriteFile(dir.file("a.ogg"), "OggS");
    struct Case {
        std::string name;
        int hint;
        std::string error;
    };
    // Apart from a.ogg the local files do not exist. The log is chosen by its hint, since .dat
    // does not lead to that type by itself here. A known ending with no reader (.m3u) and a name
    // without an ending get different texts.
    const Case cases[] = {
        {dir.file("a.ogg"), 0, "OV error: missing headers"},
        {dir.file("log.dat"), AUDIO_FILE_TYPE_STREAM_LOG,
         "Couldn't open '" + dir.file("log.dat") + "' for reading"},
        {dir.file("a.vlfrx"), 0, "Couldn't open '" + dir.file("a.vlfrx") + "' for reading"},
        {dir.file("a.mp3"), 0, "Winamp-plugin host failed to open MP3"},  // no plug-in
        {"https://127.0.0.1:8000/live.ogg", 0,
         "Couldn't open URL: https streams are not supported, use http://"},
        {dir.file("list.m3u"), 0, "unsupported audio file format"},
        {dir.file("noext"), 0, "unknown file format"},
    };
    for (const Case& c : cases) {
        auto in = NewFile();
        // Filled beforehand so that the empty string checked below proves that a failing InOpen
        // clears the caller's buffer.
        char info[100] = "stale";
        EXPECT_EQ(in->InOpen(c.name.c_str(), c.hint, 0, info, sizeof info), 0) << c.name;
        EXPECT_EQ(in->GetLastErrorText(), c.error) << c.name;
        EXPECT_STREQ(info, "");
        float samples[4];
        // Passing null for the second channel is allowed. For these cases a read after the failed
        // open returns 0.
        EXPECT_EQ(in->ReadSamples(0, 4, samples, nullptr, nullptr, nullptr, 0), 0) << c.name;
        EXPECT_EQ(in->IsInputOpen(), 0);
    }
}

// An HTTP server that answers every request with the Content-Type and the bytes of the file
// given as "type|path" (no path: no body); it prints its port, then "served" per answer.
const char* const kTypedServer = R"PY(
import socket, sys
ctype, path = sys.argv[1].split('|', 1)
body = open(path, 'rb').read() if path else b''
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
        conn.sendall(('HTTP/1.0 200 OK\r\nContent-Type: %s\r\n\r\n' % ctype).encode() + body)
    except OSError:
        pass
    conn.close()
    print('served', flush=True)
)PY";

// A stream address without a known ending: the server's Content-Type decides its type, asked
// by a connection of its own before the stream is opened; a type it does not name fails the
// open with the Content-Type in the text.
TEST(AudioFileIO, AStreamOfUnknownTypeTakesItsTypeFromTheContentType) {
    if (!media_test::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
    TempDir dir;
    const std::string ogg = dir.file("tone.ogg");
    media_test::WriteFile(ogg, AUDIO_FILE_TYPE_OGG, 16, 1, 8000.0, TestSignal(8000, 1));
    {
        // The server splits its argument at the first bar into Content-Type and path. The
        // temporary string behind c_str() lives until the constructor has returned.
        media_test::PythonServer server(kTypedServer, ("audio/ogg|" + ogg).c_str());
        ASSERT_GT(server.Port(), 0);
        // The path /live has no ending that could reveal a type. The server ignores the path and
        // sends the same answer whatever is asked for.
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/live";
        auto in = NewFile();
        ASSERT_EQ(in->InOpen(url.c_str(), 0, 0, nullptr, 0), 1) << in->GetLastErrorText();
        EXPECT_EQ(in->GetFileType(), AUDIO_FILE_TYPE_OGG);
        // The server takes one connection at a time and prints this line after closing it, so the
        // first "served" belongs to the request made for the type. The read below then uses the
        // stream's own connection.
        EXPECT_EQ(server.ReadLine(), "served");  // the type was asked first
        std::vector<float> first;
        EXPECT_GT(ReadAll(*in, &first, nullptr), 0);
    }
    {
        // Nothing after the bar means an answer without a body, which is enough because the open
        // has to fail on the Content-Type alone.
        media_test::PythonServer server(kTypedServer, "text/html|");
        ASSERT_GT(server.Port(), 0);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/live";
        auto in = NewFile();
        EXPECT_EQ(in->InOpen(url.c_str(), 0, 0, nullptr, 0), 0);
        EXPECT_EQ(in->GetLastErrorText(), "Cannot guess file type from \"text/html\"");
        EXPECT_EQ(in->IsInputOpen(), 0);
    }
}

// The analysis input refuses a rate it cannot run at: the file is closed and the text names
// its rate; at the lowest usable rate it stays open. An exact "inf1" rate counts, not the
// header's.
TEST(AudioFileIO, ARateTooLowForTheAnalyserIsRefusedWithItsRate) {
    TempDir dir;
    struct Case {
        double rate;
        int options;  // 0 or AUDIO_OUT_INF1
        std::string error;  // empty: stays open
    };
    // 31.5 and 32 enclose the limit and show that the limit itself is accepted. A wave header
    // stores its rate as a whole number, so 31.5 can come back exactly from the extra record
    // alone. The text prints a whole rate without decimals.
    const Case cases[] = {
        {2.0, AUDIO_OUT_INF1, "sample rate 2 S/s: the analyser needs 32 S/s"},
        {31.5, AUDIO_OUT_INF1, "sample rate 31.5 S/s: the analyser needs 32 S/s"},
        {32.0, AUDIO_OUT_INF1, ""},
        {8000.0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string name = dir.file("slow.wav");
        media_test::WriteFile(name, AUDIO_FILE_TYPE_WAVE, 16, 1, c.rate, TestSignal(200, 1), c.options);
        auto in = NewFile();
        // Opening succeeds even at 2 S/s. The limit is applied by the separate call that follows,
        // so a caller that needs it must ask after the open.
        ASSERT_EQ(in->InOpen(name.c_str(), 0, 0, nullptr, 0), 1);
        // A refusal returns 0 and also closes the file; otherwise the result is 1 and the file
        // stays open for reading.
        EXPECT_EQ(in->RefuseRateBelow(AUDIO_LOWEST_INPUT_RATE), c.error.empty() ? 1 : 0);
        EXPECT_EQ(in->IsInputOpen(), c.error.empty() ? 1 : 0);
        if (!c.error.empty()) EXPECT_EQ(in->GetLastErrorText(), c.error);
    }
}

// Inputs that cannot be read say why, and nothing that is no regular file is ever opened: a
// FIFO would block the caller until some writer came.
TEST(AudioFileIO, InputsThatCannotBeReadSayWhyAndNeverBlock) {
    TempDir dir;
    test_support::WriteFile(dir.file("empty.wav"), "");
    test_support::WriteFile(dir.file("text.wav"), "These are not samples.\n");
    // Directories with both endings make sure that the wave path and the text path each turn a
    // folder away, and likewise for the two FIFOs below.
    std::filesystem::create_directory(dir.file("folder.wav"));
    std::filesystem::create_directory(dir.file("folder.txt"));
    test_support::FifoWatchdog fifo(dir.file("pipe.wav"));
    test_support::FifoWatchdog textFifo(dir.file("pipe.txt"));
    // Without this check a FIFO that could not be created would make the ReaderSeen tests at the
    // end meaningless.
    ASSERT_TRUE(fifo.Made() && textFifo.Made());
    struct Case {
        std::string name;
        int hint;
        const char* error;
    };
    // The device has no ending, so the hint selects its reader. /dev/zero never ends, and raw
    // samples have no header that could reject it, so the kind of file has to be checked before
    // reading.
    const Case cases[] = {
        {dir.file("missing.wav"), 0, "_open failed: No such file or directory"},
        {dir.file("empty.wav"), 0, "no RIFF id"},
        {dir.file("text.wav"), 0, "no RIFF id"},
        {dir.file("folder.wav"), 0, "is a directory"},
        {dir.file("folder.txt"), 0, "is a directory"},
        {fifo.Path(), 0, "is a FIFO (named pipe)"},
        {textFifo.Path(), 0, "is a FIFO (named pipe)"},
        {"/dev/zero", AUDIO_FILE_TYPE_WAVE, "is a device"},
        {"/dev/zero", AUDIO_FILE_TYPE_RAW, "is a device"},
    };
    for (const Case& c : cases) {
        auto in = NewFile();
        EXPECT_EQ(in->InOpen(c.name.c_str(), c.hint, 0, nullptr, 0), 0) << c.name;
        EXPECT_EQ(in->GetLastErrorText(), c.error) << c.name;
        EXPECT_EQ(in->IsInputOpen(), 0) << c.name;
    }
    // Asked after the loop, when both FIFO names have been through InOpen. A reader seen here
    // would mean that a pipe was opened, even if the error text was right.
    EXPECT_FALSE(fifo.ReaderSeen());
    EXPECT_FALSE(textFifo.ReaderSeen());
}

// A wave file that ends before its data chunk says plays what it holds and says how much that
// is; a complete file says nothing.
TEST(AudioFileIO, AFileThatEndsEarlyPlaysWhatItHoldsAndSaysHowMuch) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        int heldFrames;
        const char* notice;
    };
    // The arguments are rate, frames claimed and frames held. In the first row 478 / 8000 is
    // 0.05975 s, printed as 0.060, and 16000 / 8000 is 2.000 s. Twelve hours are 345,600,000
    // frames, or 691,200,000 bytes of 16-bit mono, which still fits the 32-bit size field.
    const Case cases[] = {
        // Cut at 1,000 bytes: 44 bytes of header, 478 frames of the 16,000 (2 s) it claims.
        {"cut.wav", media_test::WaveEndingEarly(8000, 16000, 478), 478,
         "ends early: 0.060 s of the 2.000 s in its header"},
        // A data size of 12 hours around 5 s of samples.
        {"twelve_hours.wav", media_test::WaveEndingEarly(8000, 8000u * 43200u, 40000), 40000,
         "ends early: 5.000 s of the 43200.000 s in its header"},
        {"complete.wav", media_test::WaveEndingEarly(8000, 4000, 4000), 4000, ""},
        // An unfinished recording leaves a size of 0: the rest of the file is data.
        {"unfinished.wav", media_test::WaveEndingEarly(8000, 0, 300), 300, ""},
    };
    // Confirms the layout that the first row relies on: 44 header bytes plus 478 samples of 2
    // bytes are 1,000.
    ASSERT_EQ(cases[0].bytes.size(), 1000U);
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        test_support::WriteFile(path, c.bytes);
        auto in = NewFile();
        ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1) << c.name;
        EXPECT_EQ(in->DescribeMissingData(), c.notice) << c.name;
        // The total must follow the frames present, not the claim in the header, so the first row
        // gives 478 and not 16,000.
        EXPECT_EQ(in->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), c.heldFrames) << c.name;
        std::vector<float> samples;
        EXPECT_EQ(ReadAll(*in, &samples, nullptr), c.heldFrames) << c.name;
        // Sample n of the made file is (n * 37) & 0x3FFF, so the last value shows that reading
        // reached the right place. For 478 frames, 477 * 37 is 17649, masked to 1265, which is
        // about 0.0386 after scaling.
        EXPECT_FLOAT_EQ(samples.back(), static_cast<float>(((c.heldFrames - 1) * 37) & 0x3FFF) / 32768.0f)
            << c.name;
        in->CloseFile();
        // The notice belongs to the open file, so closing has to clear it.
        EXPECT_EQ(in->DescribeMissingData(), "") << c.name;
    }
}

TEST(AudioFileIO, ReadingAdvancesTheTimeOfTheNextSampleByTheFramesRead) {
    for (int channels : {1, 2}) {
        TempDir dir;
        const std::string path = dir.file("t.wav");
        auto out = NewFile();
        // The chunk info gives the rate, the number of frames and the channels. WriteSamples takes
        // its count from it and returns 2,000 in stereo too, where the signal holds 4,000 floats.
        T_ChunkInfo ci = MakeChunkInfo(1000, 2000, channels);
        ci.UnixTime = 1700000000.0L;
        ASSERT_EQ(out->OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1, 16, channels, &ci, 0.0, ' '), 1);
        const std::vector<float> signal = TestSignal(2000, channels);
        ASSERT_EQ(out->WriteSamples(signal.data(), &ci, nullptr), 2000);
        out->CloseFile();

        auto in = NewFile();
        char info[1024];
        ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, info, sizeof info), 1);
        // Searching backwards from position 0 can match there and nowhere else, which makes this a
        // test of how the text begins.
        EXPECT_EQ(std::string(info).rfind("sr=1000 ut=", 0), 0u) << info;
        // With this option both channels go interleaved into the one buffer, and the count is in
        // floats: 2,000 floats are 1,000 frames. In mono 1,000 floats are the same 1,000 frames,
        // so both runs must show the same times.
        const int options = channels == 2 ? AUDIO_READ_IQ : 0;
        const int count = channels == 2 ? 2000 : 1000;  // 1000 frames either way
        std::vector<float> a(2000);
        T_ChunkInfo got;
        ChunkInfo_Init(&got);
        ASSERT_EQ(in->ReadSamples(options, count, a.data(), nullptr, &got, nullptr, 0), count);
        // The stamp is that of the first sample in the block, so the first read returns the start
        // time unchanged.
        EXPECT_EQ(static_cast<long double>(got.UnixTime), 1700000000.0L);
        ASSERT_EQ(in->ReadSamples(options, count, a.data(), nullptr, &got, nullptr, 0), count);
        // After 1,000 frames at 1,000 S/s the next block starts 1 s later; counting floats would
        // give 2 s in stereo. The difference is taken in long double before narrowing, because
        // near 1.7e9 a double has steps of about 2.4e-7, far coarser than the tolerance.
        EXPECT_NEAR(static_cast<double>(static_cast<long double>(got.UnixTime) - 1700000000.0L),
                    1.0, 1e-9);
        EXPECT_NEAR(got.RelativeTime, 1.0, 1e-12);
        EXPECT_EQ(got.PrecSamplingRate, 1000.0);
        EXPECT_EQ(in->GetTotalSampleCount(), 2000u);
    }
}

// A back end without time stamps of its own (samples as text) delivers the file's record on
// the file's time axis: the time of the first sample set after the open, moved on by the
// samples read at the file's rate.
TEST(AudioFileIO, BlocksOfAFileWithoutStampsAreTimedFromItsStartTime) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    media_test::WriteFile(path, 0, 16, 1, 8000, TestSignal(3000, 1));
    auto in = NewFile();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1) << in->GetLastErrorText();
    ASSERT_EQ(in->GetSampleRate(), 8000);
    // Set after the open and before the first read, so that it becomes the time of sample 0.
    in->SetStartTime(1700000000.0);
    std::vector<float> a(1000);
    // Three blocks of 1,000 use up the 3,000 samples. They must start 0, 0.125 and 0.25 s after
    // the start time.
    for (int block = 0; block < 3; ++block) {
        T_ChunkInfo got;
        // A freshly initialised record per block means that every value checked below was filled
        // in by that read, not left over from the one before.
        ChunkInfo_Init(&got);
        ASSERT_EQ(in->ReadSamples(0, 1000, a.data(), nullptr, &got, nullptr, 0), 1000) << block;
        EXPECT_NEAR(static_cast<double>(static_cast<long double>(got.UnixTime) - 1700000000.0L),
                    block * 1000 / 8000.0, 1e-9)
            << block;
        EXPECT_NEAR(got.RelativeTime, block * 1000 / 8000.0, 1e-12) << block;
        EXPECT_EQ(got.PrecSamplingRate, 8000.0) << block;
        EXPECT_EQ(got.StructSize, CHUNK_INFO_SIZE) << block;
    }
}

TEST(AudioFileIO, ChangingToTheCurrentTypeKeepsTheFileOpen) {
    TempDir dir;
    const std::string path = dir.file("k.wav");
    media_test::WriteFile(path, 0, 16, 1, 8000, TestSignal(100, 1));
    auto in = NewFile();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    // Setting the type already in use is accepted and does not close the file. The seek to frame
    // 50 of 100 afterwards shows that it still works.
    EXPECT_EQ(in->SetParameterByID(AUDIO_PARAM_FILE_TYPE, AUDIO_FILE_TYPE_WAVE), 1);
    EXPECT_EQ(in->IsInputOpen(), 1);
    EXPECT_EQ(in->SetParameterByID(AUDIO_PARAM_CURRENT_INDEX, 50), 1);
    EXPECT_EQ(in->GetParameterByID(AUDIO_PARAM_CURRENT_INDEX), 50);
    // Another type cannot apply to the open file: the call returns 0 and closes it. The new type
    // is kept all the same, as GetFileType shows, so a result of 0 does not mean that nothing
    // changed.
    EXPECT_EQ(in->SetParameterByID(AUDIO_PARAM_FILE_TYPE, AUDIO_FILE_TYPE_TEXT), 0);
    EXPECT_EQ(in->IsInputOpen(), 0);
    EXPECT_EQ(in->GetFileType(), AUDIO_FILE_TYPE_TEXT);
}

TEST(AudioFileIO, AFailedWriteIsReportedToTheCaller) {
    auto out = NewFile();
    T_ChunkInfo ci = MakeChunkInfo(8000, 50000, 2);
    // On Linux /dev/full can be opened, but writes to it fail with "no space left". That puts the
    // error into WriteSamples and not into the open. The name has no ending, so the type is given.
    ASSERT_EQ(out->OutOpen("/dev/full", AUDIO_FILE_TYPE_RAW, 0, 0, 16, 2, &ci, 0.0, ' '), 1);
    // 50,000 frames of two channels, matching the chunk info, make 200,000 bytes of 16-bit output.
    const std::vector<float> samples(100000, 0.1f);
    // A failed write gives a negative result and closes the output by itself, while the error text
    // stays readable afterwards.
    EXPECT_LT(out->WriteSamples(samples.data(), &ci, nullptr), 0);
    EXPECT_EQ(out->IsOutputOpen(), 0);
    EXPECT_EQ(out->GetLastErrorText(), "write failed: No space left on device");
}

TEST(AudioFileIO, NamesAndFiltersOfTheFileTypes) {
    // The text after the last dot is replaced, so a.b.raw keeps its inner dot. A name without a
    // dot comes back unchanged.
    EXPECT_EQ(AudioFileAuxName("/rec/2024-05-01.wav"), "/rec/2024-05-01.aux");
    EXPECT_EQ(AudioFileAuxName("/rec/a.b.raw"), "/rec/a.b.aux");
    EXPECT_EQ(AudioFileAuxName("noext"), "noext");
    std::string filter;
    std::string extension;
    // Filter pattern and default extension are separate results and can differ: raw files are
    // listed as *.raw while the extension returned is bin.
    AudioFileTypeFilter(AUDIO_FILE_TYPE_RAW, &filter, &extension);
    EXPECT_EQ(filter, "Raw audio files (*.raw)|*.raw");
    EXPECT_EQ(extension, "bin");
    AudioFileTypeFilter(AUDIO_FILE_TYPE_IQ8, &filter, &extension);
    EXPECT_EQ(filter, "SETI 8-bit raw I/Q (*.dat)|*.dat");
    AudioFileTypeFilter(AUDIO_FILE_TYPE_VT_BLOCK, &filter, &extension);
    EXPECT_EQ(extension, "vlfrx");
    // An unknown type number still overwrites the filter with a general entry, so the text of the
    // call before does not remain.
    AudioFileTypeFilter(42, &filter, &extension);
    EXPECT_EQ(filter, "Unknown / binary (*.bin)|*.bin");

    EXPECT_STREQ(AudioSampleTypeName(2, 0), "int16");
    EXPECT_STREQ(AudioSampleTypeName(1, AUDIO_DATA_UNSIGNED), "uns8");
    EXPECT_STREQ(AudioSampleTypeName(8, AUDIO_DATA_FLOAT), "float64");
    EXPECT_STREQ(AudioSampleTypeName(2, AUDIO_DATA_FLOAT), "???");
    EXPECT_STREQ(AudioSampleTypeName(5, 0), "???");
}

// A rate near a common one takes that value: 190000 is about 1% below 192000 and snaps to it.
// 11500 is some 4% away from both 11025 and 12000 and stays. Outside the windows the result is the
// nearest whole number, 1235 for 1234.6. 5512.5 gives the common 5512, where rounding halves up
// would give 5513.
TEST(AudioFileIO, OggRatesSnapToTheCommonRates) {
    EXPECT_EQ(RoundToStandardSampleRate(88200), 88200);
    EXPECT_EQ(RoundToStandardSampleRate(48000.4), 48000);
    EXPECT_EQ(RoundToStandardSampleRate(190000), 192000);
    EXPECT_EQ(RoundToStandardSampleRate(11500), 11500);  // between two windows
    EXPECT_EQ(RoundToStandardSampleRate(5512.5), 5512);
    EXPECT_EQ(RoundToStandardSampleRate(1234.6), 1235);
}

// Covers the local side: a plain path is no stream, and both ways of asking for the name return
// the path as it was given to InOpen.
TEST(AudioFileIO, StreamNamesAreRecognisedByTheirScheme) {
    TempDir dir;
    const std::string path = dir.file("s.wav");
    media_test::WriteFile(path, 0, 16, 1, 8000, TestSignal(10, 1));
    auto in = NewFile();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(in->IsStream(), 0);
    char name[512];
    in->GetFileName(name, sizeof name);
    // One side is a std::string, so the characters are compared and not the addresses.
    EXPECT_EQ(path, name);
    EXPECT_EQ(in->GetOpenName(), path);
}

}  // namespace

}  // namespace audio_file_io_test
