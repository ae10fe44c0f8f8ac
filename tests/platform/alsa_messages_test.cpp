// ALSA's own messages (an unknown PCM name, a sound card that is not there) reach the debug
// log and never the terminal. In a child process: the debug log and ALSA's message handler are
// process-wide, and standard error is redirected there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/alsa_pcm.h"
#include "support/alsa_config.h"
#include "support/test_support.h"
#include "util/debug_log.h"
#include "util/memory.h"

namespace alsa_messages_test {

namespace {

using test_support::ReadFile;
using test_support::RunInChild;
using test_support::TempDir;

struct AlsaCase {
    const char* config;  // the machine's ALSA configuration in this case
    const char* pcm;
    const char* inLog;   // ALSA's words that the log must hold
};

TEST(AlsaMessages, GoToTheDebugLogNotToStandardError)
{
    const AlsaCase cases[] = {
        {test_support::kAlsaDefaultNull, "TelvoroNoSuchPcm", "Unknown PCM TelvoroNoSuchPcm"},
        {test_support::kAlsaDefaultMissing, "default", "TelvoroNoSuchCard"},  // no sound card
    };
    for (const AlsaCase& c : cases) {
        TempDir dir;
        const std::string log = dir.file("debug_run_log.txt");
        const std::string errors = dir.file("stderr.txt");
        ASSERT_EQ(RunInChild([&] {
                      const test_support::ScopedAlsaConfig alsa(c.config);
                      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return 2;
                      close(fd);
                      UTL_Init();
                      UTL_StartLogFile(log.c_str());
                      std::string text;
                      const int result = PLAT_TryOpenAlsaCapture(c.pcm, &text);
                      UTL_CloseLogFile();
                      return result < 0 && !text.empty() ? 0 : 3;
                  }),
                  0)
            << c.pcm;
        const std::string logged = ReadFile(log);
        EXPECT_NE(logged.find("ALSA lib "), std::string::npos) << logged;
        EXPECT_NE(logged.find(c.inLog), std::string::npos) << logged;
        EXPECT_EQ(ReadFile(errors), "") << c.pcm;
    }
}

}  // namespace

}  // namespace alsa_messages_test
