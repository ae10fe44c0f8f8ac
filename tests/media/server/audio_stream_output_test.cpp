// The stream output's configuration file and start: the keywords with and without blanks
// around "=", the byte-order mark, the formats; a missing file logged and refused; a file as
// destination opened as the stream.
#include "media/server/audio_stream_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "media/vorbis_file_io.h"
#include "support/test_support.h"

namespace {

T_StreamOutConfig Defaults()
{
    T_StreamOutConfig c{};
    c.FileType = 3;
    c.SampleType = 6;
    c.Quality = 0.5;
    return c;
}

TEST(StreamOutConfig, LinesAreReadByTheirKeywords)
{
    struct Case {
        std::string text;
        std::string server;
        double quality;
        int fileType;
    };
    const Case cases[] = {
        {"server=http://h:8000/live\r\nformat = uncompressed\r\n", "http://h:8000/live", 0.5, 7},
        {"\xEF\xBB\xBFquality=0.9\n", "", 0.9, 3},
        {"quality 0.9\nformat=VT_BLOCKs\r", "", 0.5, 8},  // no "=": ignored
        {" server=x\nsomething=else\nformat=vorbis\n", "", 0.5, 3},  // keyword not at the start
        {"server =  out.ogg\n", "out.ogg", 0.5, 3},
    };
    test_support::TempDir dir;
    for (const Case& k : cases) {
        const std::string path = dir.file("stream.txt");
        test_support::WriteFile(path, k.text);
        T_StreamOutConfig c = Defaults();
        ASSERT_TRUE(STREAMOUT_LoadConfig(path.c_str(), &c)) << k.text;
        EXPECT_EQ(std::string(c.Server), k.server) << k.text;
        EXPECT_DOUBLE_EQ(c.Quality, k.quality) << k.text;
        EXPECT_EQ(c.FileType, k.fileType) << k.text;
        EXPECT_EQ(c.SampleType, 6) << k.text;
    }
    T_StreamOutConfig c = Defaults();
    EXPECT_FALSE(STREAMOUT_LoadConfig(dir.file("none.txt").c_str(), &c));
}

class StreamOutput : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = UConfig;
        StreamOutLog = T_StreamOutLog{};
        UConfig.StreamOptions = 0;
        UConfig.SampleRate = 8000;
        UConfig.UseDifferentOutputSR = 0;
    }
    void TearDown() override
    {
        STREAMOUT_Stop();
        UConfig = saved_;
    }
    std::string Log()
    {
        std::string all;
        char line[256];
        while (STREAMOUT_ReadLogLine(line, sizeof line)) all += std::string(line) + "\n";
        return all;
    }
    test_support::TempDir dir_;
    T_UConfig saved_{};
};

TEST_F(StreamOutput, AMissingConfigurationIsLoggedAndRefused)
{
    const std::string path = dir_.file("missing.txt");
    std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", path.c_str());
    EXPECT_EQ(STREAMOUT_Start(), 0);
    EXPECT_NE(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    const std::string log = Log();
    EXPECT_NE(log.find(" Starting stream output; loading config from " + path), std::string::npos) << log;
    EXPECT_NE(log.find("Audio Stream config not found (" + path + ")."), std::string::npos) << log;
    STREAMOUT_Stop();
    EXPECT_EQ(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
}

TEST_F(StreamOutput, AFileDestinationOpensTheStreamInTheConfiguredFormat)
{
    const std::string config = dir_.file("out.txt");
    const std::string target = dir_.file("sent.raw");
    test_support::WriteFile(config, "server=" + target + "\nformat=uncompressed\n");
    std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", config.c_str());
    ASSERT_EQ(STREAMOUT_Start(), 1) << Log();
    EXPECT_TRUE(SOUND_StreamOutputFile.IsOutputOpen());
    EXPECT_EQ(SOUND_StreamOutputFile.GetFileType(), 7);
    EXPECT_TRUE(std::filesystem::exists(target));
    STREAMOUT_Stop();
    EXPECT_FALSE(SOUND_StreamOutputFile.IsOutputOpen());
}

}  // namespace
