// The web pages that come with the program, where a fresh build's default setting looks for them.
#include <string>

#include <gtest/gtest.h>

#include "config/machine_config.h"
#include "media/server/http_test_support.h"
#include "media/server/web_receiver.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace shipped_pages_test {

namespace {

// The home page is the web receiver's: its visit takes a client slot, which a chain run by a
// later test would feed with audio. The slots are cleared again.
class ShippedPages : public http_test::ServerFixture {
protected:
    void TearDown() override
    {
        ServerFixture::TearDown();
        OWRX_Reset();
    }
};

// The page folder that the defaults derive from a data-files directory; the machine settings
// and the directory are left as they were.
std::string DefaultPageFolderIn(const std::string& dataFilesDirectory)
{
    const std::string savedDirectory = APP_DataFilesDirectory();
    const T_MConfig savedSettings = MConfig;
    APP_SetDataFilesDirectory(dataFilesDirectory);
    CFG_LoadMachineDefaults();
    const std::string pages = MConfig.WebPageDir;
    MConfig = savedSettings;
    APP_SetDataFilesDirectory(savedDirectory);
    return pages;
}

}  // namespace

// Run from its build folder, the program's folder is its data-files directory: the default page
// folder there holds the shipped pages, so a user who switches the server on gets the home page.
TEST_F(ShippedPages, TheDefaultPageFolderOfABuildServesTheHomePage)
{
    const std::string pages = DefaultPageFolderIn(TELVORO_BINARY_DIR);
    ASSERT_EQ(pages, std::string(TELVORO_BINARY_DIR) + "/server_pages");
    EXPECT_EQ(test_support::ReadFile(pages + "/index.wrx"),
              test_support::ReadFile(std::string(TELVORO_SOURCE_DIR) + "/data/server_pages/index.wrx"));
    HTTPSRV_Stop();
    ASSERT_EQ(HTTPSRV_Start(port_, nullptr, pages.c_str(), HTTPSRV_WINDOW_MESSAGE), 1);
    const std::string home = Exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(home.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << home.substr(0, 200);
    EXPECT_GT(home.size(), home.find("\r\n\r\n") + 4);
}

}  // namespace shipped_pages_test
