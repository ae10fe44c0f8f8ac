// Serial audio input on a real pseudo-terminal: sox-made streams of every sample format read
// through the port and compared with sox's own decoding of the same bytes; IQ12 and GPSDO3
// streams; sync words; ports that cannot be opened or do not take their settings; formats that
// cannot be read; a reader woken by a close.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial_audio.h"
#include "devices/serial_audio_test_support.h"
#include "media/media_test_support.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace serial_audio_port_test {

using serial_test::HistoryHas;
using serial_test::PtyPair;
using serial_test::TakeErrorHistory;

namespace {

struct Opened {
    int result = -1;
    int errorCode = 0;
    std::string errorText;
    int bits = 16;
    int channels = 1;
};

Opened OpenPort(CSerialAudioInput& input, const std::string& device, const char* parameters,
                int channels = 1, int bits = 16) {
    Opened o;
    o.bits = bits;
    o.channels = channels;
    char text[256] = "untouched";
    o.result = input.Open(device.c_str(), parameters, &o.bits, &o.channels, &o.errorCode, text,
                          sizeof text);
    o.errorText = text;
    return o;
}

// Reads until `frames` frames have come or a read brings none (each read waits at most 2 s).
int ReadAll(CSerialAudioInput& input, float* first, float* second, int frames) {
    int got = 0;
    while (got < frames) {
        int error = 0;
        const int n = input.Read(first + got, second != nullptr ? second + got : nullptr,
                                 frames - got, 2000, nullptr, &error);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

std::vector<uint8_t> AsBytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

struct Streamed {
    Opened opened;
    int frames = 0;  // frames read
    size_t written = 0;
    std::vector<float> first;
    std::vector<float> second;
};

// Opens a fresh pseudo-terminal's port with the parameters, streams the bytes into it and
// reads `frames` frames (the arrays start out as 99.0).
Streamed StreamThroughPort(const char* parameters, int askedChannels,
                           const std::vector<uint8_t>& stream, int frames) {
    Streamed s;
    PtyPair pty;
    if (!pty.ok()) return s;
    CSerialAudioInput input;
    s.opened = OpenPort(input, pty.path(), parameters, askedChannels, 16);
    if (s.opened.result != 0) return s;
    pty.StartWriting(stream);
    s.first.assign(static_cast<size_t>(frames), 99.0f);
    s.second.assign(static_cast<size_t>(frames), 99.0f);
    s.frames = ReadAll(input, s.first.data(), s.second.data(), frames);
    s.written = pty.StopWriting();
    return s;
}

}  // namespace

// Every PCM format sox can write, in one, two and three channels.
TEST(SerialAudioPort, SoxStreamsOfEveryFormatReadAsSoxDecodesThem) {
    if (!media_test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* format;
        const char* encoding;
        const char* bits;
        const char* endian;
        int channels;
    };
    const Case cases[] = {
        {"U8", "unsigned-integer", "8", "-L", 1},      {"S8", "signed-integer", "8", "-L", 2},
        {"U16", "unsigned-integer", "16", "-L", 2},    {"S16", "signed-integer", "16", "-L", 1},
        {"U16_BE", "unsigned-integer", "16", "-B", 3}, {"S16_BE", "signed-integer", "16", "-B", 2},
        {"U24", "unsigned-integer", "24", "-L", 2},    {"S24", "signed-integer", "24", "-L", 1},
        {"U24_BE", "unsigned-integer", "24", "-B", 2}, {"S24_BE", "signed-integer", "24", "-B", 3},
        {"U32", "unsigned-integer", "32", "-L", 1},    {"S32", "signed-integer", "32", "-L", 2},
        {"U32_BE", "unsigned-integer", "32", "-B", 2}, {"S32_BE", "signed-integer", "32", "-B", 1},
        {"F32", "floating-point", "32", "-L", 2},      {"F32_BE", "floating-point", "32", "-B", 3},
    };
    const char* const sources[] = {"whitenoise", "pinknoise", "sine"};
    test_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string rate = "8000";
        const std::string channels = std::to_string(c.channels);
        // The stream: 0.25 s of noise (every bit of every word in use), one source per channel.
        std::vector<std::string> make = {"sox",    "-R",  "-n",       "-r",    rate,   "-c",
                                         channels, "-e",  c.encoding, "-b",    c.bits, c.endian,
                                         "-t",     "raw", "-",        "synth", "0.25"};
        for (int ch = 0; ch < c.channels; ++ch) make.push_back(sources[ch]);
        const media_test::ToolResult made = media_test::RunTool(make);
        ASSERT_EQ(made.exitCode, 0);
        const std::string file = dir.file(std::string(c.format) + ".raw");
        test_support::WriteFile(file, made.output);
        // sox's decoding of it: little-endian floats, interleaved, no dither.
        const media_test::ToolResult decoded = media_test::RunTool(
            {"sox",      "-R", "-D",   "-t",     "raw", "-r", rate,  "-c", channels,         "-e",
             c.encoding, "-b", c.bits, c.endian, file,  "-t", "raw", "-e", "floating-point", "-b",
             "32",       "-L", "-"});
        ASSERT_EQ(decoded.exitCode, 0);
        const int frames = static_cast<int>(decoded.output.size() / 4 / c.channels);
        ASSERT_EQ(frames, 2000);
        std::vector<float> expected(decoded.output.size() / 4);
        std::memcpy(expected.data(), decoded.output.data(), decoded.output.size());

        const std::string parameters = std::string("115200,8N1,") + c.format + "," + channels;
        const Streamed got = StreamThroughPort(parameters.c_str(), 1, AsBytes(made.output), frames);
        ASSERT_EQ(got.opened.result, 0) << got.opened.errorText;
        EXPECT_EQ(got.opened.channels, c.channels);
        EXPECT_EQ(got.opened.bits, std::atoi(c.bits));
        EXPECT_EQ(got.frames, frames);
        EXPECT_EQ(got.written, made.output.size());
        const std::vector<float>& first = got.first;
        const std::vector<float>& second = got.second;
        // sox's floats of 32-bit integer words are cut to steps of 2^-24 (its samples are
        // rounded to 24 significant bits first); every other format must agree to the bit.
        const bool integer32 = std::strcmp(c.bits, "32") == 0 && c.encoding[0] != 'f';
        const float tolerance = integer32 ? 1.0f / (1 << 24) : 0.0f;
        for (int i = 0; i < frames; ++i) {
            ASSERT_NEAR(first[i], expected[static_cast<size_t>(i * c.channels)], tolerance)
                << "frame " << i;
            if (c.channels >= 2) {
                ASSERT_NEAR(second[i], expected[static_cast<size_t>(i * c.channels + 1)], tolerance)
                    << "frame " << i;
            } else {
                ASSERT_EQ(second[i], 99.0f)
                    << "frame " << i;  // a mono stream has no second channel
            }
        }
    }
}

TEST(SerialAudioPort, SyncWordsOfAStereoStreamAreSkipped) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialAudioInput input;
    ASSERT_EQ(OpenPort(input, pty.path(), "115200,8N1,S16,SYNC,2", 1).result, 0);
    // Frames (0.5, -0.5) and (0.25, 0.125), each after the word 0x8000, then one more byte.
    pty.WriteNow(
        {0x00, 0x80, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00});
    float first[2] = {};
    float second[2] = {};
    EXPECT_EQ(ReadAll(input, first, second, 2), 2);
    EXPECT_EQ(first[0], 0.5f);
    EXPECT_EQ(second[0], -0.5f);
    EXPECT_EQ(first[1], 0.25f);
    EXPECT_EQ(second[1], 0.125f);
}

TEST(SerialAudioPort, IQ12StreamsWithAndWithoutTheSyncOption) {
    // Frames of I = 0x800 + k, Q = 0x800 - k, with stray bytes (never 0xFF) between some.
    std::vector<uint8_t> stream = {0x01, 0x02};
    std::vector<float> wantI;
    std::vector<float> wantQ;
    for (int k = 0; k < 500; ++k) {
        const int i = 0x800 + k;
        const int q = 0x800 - k;
        stream.insert(stream.end(),
                      {0xFF, static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(q & 0xFF),
                       static_cast<uint8_t>((i >> 8) | ((q >> 8) << 4))});
        if (k % 3 == 0) stream.push_back(static_cast<uint8_t>(k & 0x7F));
        wantI.push_back(static_cast<float>(i) / 2048.0f - 1.0f);
        wantQ.push_back(static_cast<float>(q) / 2048.0f - 1.0f);
    }
    stream.insert(stream.end(), {0x00, 0x00, 0x00, 0x00, 0x00});  // lets the last frame go
    for (const char* parameters : {"38400,8N1,IQ12", "38400,8N1,IQ12,SYNC"}) {
        SCOPED_TRACE(parameters);
        const Streamed got = StreamThroughPort(parameters, 1, stream, 500);
        ASSERT_EQ(got.opened.result, 0) << got.opened.errorText;
        EXPECT_EQ(got.opened.channels, 2);  // implied by the format
        EXPECT_EQ(got.frames, 500);
        EXPECT_EQ(got.first, wantI);
        EXPECT_EQ(got.second, wantQ);
    }
}

TEST(SerialAudioPort, GPSDO3StreamsOfOneAndTwoValuesPerFrame) {
    const auto frame = serial_test::GPSDO3Frame;
    const float k = 3.0518509e-5f;
    std::vector<uint8_t> stream = {0x12, 0x34};  // the middle of a frame: skipped
    std::vector<float> wantA;
    std::vector<float> wantB;
    for (int n = 0; n < 400; ++n) {
        const int16_t a = static_cast<int16_t>(n * 163 - 32768);
        const int16_t b = static_cast<int16_t>(32767 - n * 97);
        const bool two = n % 4 != 1;  // some frames carry only one value
        const std::vector<uint8_t> f = frame(a, two ? &b : nullptr);
        stream.insert(stream.end(), f.begin(), f.end());
        wantA.push_back(a * k);
        wantB.push_back(two ? b * k : 0.0f);
    }
    const std::vector<uint8_t> last = frame(0, nullptr);
    stream.insert(stream.end(), last.begin(), last.end());
    stream.insert(stream.end(), last.begin(), last.end());
    for (const char* parameters : {"9600,8N1,GPSDO3", "9600,8N1,GPSDO3,SYNC,2"}) {
        SCOPED_TRACE(parameters);
        const Streamed got = StreamThroughPort(parameters, 4, stream, 400);
        ASSERT_EQ(got.opened.result, 0) << got.opened.errorText;
        EXPECT_EQ(got.opened.channels, parameters[std::strlen(parameters) - 1] == '2' ? 2 : 1);
        EXPECT_EQ(got.frames, 400);
        EXPECT_EQ(got.first, wantA);
        EXPECT_EQ(got.second, wantB);
    }
}

TEST(SerialAudioPort, PartialFramesWaitForTheirLastBytes) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialAudioInput input;
    ASSERT_EQ(OpenPort(input, pty.path(), "115200,8N1,S16,2", 1).result, 0);
    // Two frames and one byte of a third.
    pty.WriteNow({0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0, 0x00});
    float first[4] = {};
    float second[4] = {};
    int waited = -1;
    int error = 0;
    // Asked for one frame: the second stays in the ring.
    EXPECT_EQ(input.Read(first, second, 1, 2000, &waited, &error), 1);
    EXPECT_EQ(first[0], 0.5f);
    EXPECT_EQ(second[0], -0.5f);
    EXPECT_GE(waited, 0);
    // Asked for three: two come; the read ends at its time-out without an error.
    EXPECT_EQ(input.Read(first, second, 3, 100, nullptr, &error), 1);
    EXPECT_EQ(first[0], 0.25f);
    EXPECT_EQ(second[0], -0.25f);
    EXPECT_EQ(error, 0);
    pty.WriteNow({0x80, 0x00, 0xA0, 0x00});
    EXPECT_EQ(ReadAll(input, first, second, 1), 1);
    EXPECT_EQ(first[0], -1.0f);
    EXPECT_EQ(second[0], static_cast<float>(0xA000 - 0x10000) / 32768);
    // Nothing more: a read with no time left returns at once with nothing.
    EXPECT_EQ(input.Read(first, second, 1, 0, nullptr, &error), 0);
    EXPECT_EQ(error, 0);
}

TEST(SerialAudioPort, StreamsWithoutADecodableFormatFailEveryRead) {
    for (const char* parameters : {"115200", "115200,8N1,Ogg,2", "115200,8N1,XYZ,2"}) {
        SCOPED_TRACE(parameters);
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        CSerialAudioInput input;
        const Opened o = OpenPort(input, pty.path(), parameters, 2);
        ASSERT_EQ(o.result, 0) << o.errorText;
        pty.WriteNow(std::vector<uint8_t>(200, 0x42));
        float first[10];
        float second[10];
        for (int attempt = 0; attempt < 2; ++attempt) {
            int error = 0;
            EXPECT_EQ(input.Read(first, second, 10, 100, nullptr, &error), -1);
            EXPECT_EQ(error, 2136);
        }
    }
}

TEST(SerialAudioPort, ReadsOfAClosedInputBringNothing) {
    CSerialAudioInput input;
    float sample = 0.0f;
    int error = 0;
    EXPECT_EQ(input.Read(&sample, nullptr, 1, 0, nullptr, &error), 0);
    EXPECT_FALSE(input.IsOpen());

    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(OpenPort(input, pty.path(), "9600,8N1,U8,1").result, 0);
    EXPECT_TRUE(input.IsOpen());
    EXPECT_EQ(input.RingSize(), SERIAL_RING_SIZE);
    input.Close();
    EXPECT_FALSE(input.IsOpen());
    pty.WriteNow({0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    EXPECT_EQ(input.Read(&sample, nullptr, 1, 0, nullptr, &error), 0);
    EXPECT_EQ(error, 0);
}

// A reader waiting on a silent port leaves when the input is closed from another thread.
TEST(SerialAudioPort, CloseWakesAWaitingReader) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialAudioInput input;
    ASSERT_EQ(OpenPort(input, pty.path(), "9600,8N1,S16,1").result, 0);
    int result = -5;
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        float samples[10];
        int error = 0;
        reading = true;
        result = input.Read(samples, nullptr, 10, 5000, nullptr, &error);
    });
    while (!reading) std::this_thread::yield();
    input.Close();
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(input.IsOpen());
    // The port is free again.
    CSerialAudioInput other;
    EXPECT_EQ(OpenPort(other, pty.path(), "9600,8N1,S16,1").result, 0);
}

// A new stream starts with an empty ring: bytes of the last one are not taken for its samples.
TEST(SerialAudioPort, AReopenedPortStartsWithAnEmptyRing) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialAudioInput input;
    ASSERT_EQ(OpenPort(input, pty.path(), "9600,8N1,S16,1").result, 0);
    pty.WriteNow({0x00, 0x40, 0x00, 0x40, 0x01, 0x00});
    float samples[4] = {};
    int error = 0;
    ASSERT_EQ(input.Read(samples, nullptr, 1, 2000, nullptr, &error), 1);  // two more wait
    PtyPair other;
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(OpenPort(input, other.path(), "9600,8N1,U8,1").result, 0);
    other.WriteNow({0xC0, 0xC0, 0xC0, 0xC0, 0xC0});
    ASSERT_EQ(ReadAll(input, samples, nullptr, 4), 4);
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[3], 0.5f);
}

TEST(SerialAudioPort, PortsThatCannotBeOpened) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialAudioInput holder;
    ASSERT_EQ(OpenPort(holder, pty.path(), "9600,8N1,S16,1").result, 0);
    test_support::TempDir dir;
    const std::string plainFile = dir.file("not-a-port");
    test_support::WriteFile(plainFile, "x");
    const std::string missing = "/dev/telvoro-no-port-" + std::to_string(getpid());

    struct Case {
        std::string device;
        std::string
            text;  // the error text; the error history has "CSound::CreateFile failed: " and it
    };
    const Case cases[] = {
        {missing, "Could not open " + missing + " : No such file or directory"},
        {plainFile, "Could not open " + plainFile + " : Inappropriate ioctl for device"},
        // Taken by the holder: refused by its lock (or, for a user who is not root, already by
        // the terminal's exclusive mode).
        {pty.path(), "Could not open " + pty.path() +
                         (geteuid() == 0 ? " : Resource temporarily unavailable"
                                         : " : Device or resource busy")},
        {"COM255", "Could not open COM255 : No such file or directory"},  // no 255th port here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        TakeErrorHistory();
        CSerialAudioInput input;
        const Opened o = OpenPort(input, c.device, "9600,8N1,S16,1");
        EXPECT_EQ(o.result, 2101);
        EXPECT_EQ(o.errorCode, 2101);
        EXPECT_EQ(o.errorText, c.text);
        EXPECT_FALSE(input.IsOpen());
        const auto history = TakeErrorHistory();
        EXPECT_TRUE(
            HistoryHas(history, DEBUG_LEVEL_SEVERE, "CSound::CreateFile failed: " + c.text) ||
            HistoryHas(history, DEBUG_LEVEL_SEVERE,
                       "CSound::InOpen: port settings refused: " + c.text));
    }
}

TEST(SerialAudioPort, PortNumbersOutsideTheRange) {
    for (const char* device : {"COM0", "COM256", "COM00"}) {
        SCOPED_TRACE(device);
        TakeErrorHistory();
        CSerialAudioInput input;
        const Opened o = OpenPort(input, device, "9600,8N1,S16,1");
        const std::string number = std::strcmp(device, "COM256") == 0 ? "256" : "0";
        EXPECT_EQ(o.result, 2101);
        EXPECT_EQ(o.errorText, "Invalid COM port number (" + number + ")");
        EXPECT_TRUE(HistoryHas(TakeErrorHistory(), DEBUG_LEVEL_ERROR,
                               "CSound::InOpen: Invalid COM port number (" + number + ")"));
    }
}

// A bad parameter string stops the open before the port is touched; the error text is left
// as it was (the code's own text says it all).
TEST(SerialAudioPort, BadParametersStopTheOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialAudioInput input;
    const Opened o = OpenPort(input, pty.path(), "9600,8X1,S16,1");
    EXPECT_EQ(o.result, 2134);
    EXPECT_EQ(o.errorCode, 2134);
    EXPECT_EQ(o.errorText, "untouched");
    EXPECT_FALSE(input.IsOpen());
    CSerialAudioInput other;
    EXPECT_EQ(OpenPort(other, pty.path(), "9600,8N1,S16,1").result, 0);  // never taken
}

// The settings the port does not take fail the open with the system's reason. A
// pseudo-terminal always has 8 data bits and no parity, and takes any stop bits.
TEST(SerialAudioPort, SettingsThePortDoesNotTakeFailTheOpen) {
    struct Case {
        const char* parameters;
        bool taken;
    };
    const Case cases[] = {
        {"9600,8N1,S16,1", true},  {"9600,8N2,S16,1", true},  {"9600,8N1.5,S16,1", true},
        {"230400,8n1,U8,1", true}, {"123457,8N1,U8,1", true}, {"9600,7N1,S16,1", false},
        {"9600,8E1,S16,1", false}, {"9600,8O1,S16,1", false}, {"9600,8M1,S16,1", false},
        {"9600,9N1,S16,1", false}, {"9600,4N1,S16,1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        TakeErrorHistory();
        CSerialAudioInput input;
        const Opened o = OpenPort(input, pty.path(), c.parameters);
        if (c.taken) {
            EXPECT_EQ(o.result, 0) << o.errorText;
            continue;
        }
        const std::string text = "Could not open " + pty.path() + " : Invalid argument";
        EXPECT_EQ(o.result, 2101);
        EXPECT_EQ(o.errorCode, 2101);
        EXPECT_EQ(o.errorText, text);
        EXPECT_FALSE(input.IsOpen());
        EXPECT_TRUE(HistoryHas(TakeErrorHistory(), DEBUG_LEVEL_SEVERE,
                               "CSound::InOpen: port settings refused: " + text));
        // The refused port was let go.
        CSerialAudioInput other;
        EXPECT_EQ(OpenPort(other, pty.path(), "9600,8N1,S16,1").result, 0);
    }
}

TEST(SerialAudioPort, PortNumbersNameTheSortedPortList) {
    const std::vector<std::string> ports = PLAT_ListSerialPorts();
    for (size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(PLAT_SerialPortPathOfNumber(static_cast<int>(i) + 1), ports[i]);
        EXPECT_EQ(ports[i].rfind("/dev/tty", 0), 0u) << ports[i];
        struct stat st {};
        EXPECT_EQ(stat(ports[i].c_str(), &st), 0) << ports[i];
    }
    EXPECT_EQ(PLAT_SerialPortPathOfNumber(0), "");
    EXPECT_EQ(PLAT_SerialPortPathOfNumber(static_cast<int>(ports.size()) + 1), "");
}

}  // namespace serial_audio_port_test
