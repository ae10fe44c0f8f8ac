// What the tests of the export and of its window share: a temporary data folder that the export
// files go into, the interpreter with the "export" and "fft" objects, a cleared export with two files
// named "one.txt" and "two.txt", and everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/user_config.h"
#include "media/server/export.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/test_support.h"

namespace export_test {

inline void SetColumn(int i, const char* title, const char* expression, const char* format, int32_t flags)
{
    T_ExportColumn& c = UConfig.Export.Columns[i];
    std::snprintf(c.Title, sizeof c.Title, "%s", title);
    std::snprintf(c.Exprs, sizeof c.Exprs, "%s", expression);
    std::snprintf(c.Format, sizeof c.Format, "%s", format);
    c.Flags = flags;
}

class ExportFixture : public testing::Test {
  protected:
    void SetUp() override
    {
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        savedDataDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        CLI_Init();
        EXPORT_Init();
        ASSERT_EQ(EXPORT_RegisterScriptHandler(), 0);
        std::memset(&UConfig.Export, 0, sizeof UConfig.Export);
        T_ExportConfig& e = UConfig.Export;
        e.SeparatorChr = 9;
        std::snprintf(e.FileName, sizeof e.FileName, "one.txt");
        std::snprintf(e.FileName2, sizeof e.FileName2, "two.txt");
        e.FftExportFormat = CFG_FFT_EXPORT_FORMAT_TEXT;
        e.FftExportSeparator = 9;
        e.FftExportMaxNrBins = 1024;
    }
    void TearDown() override
    {
        EXPORT_WindowHooks = T_ExportWindowHooks{};
        EXPORT_Init();
        CLI_RegisterHandler("export", nullptr, 0);
        CLI_RegisterHandler("fft", nullptr, 0);
        CLI_SetClock(nullptr);
        APP_SetDataFilesDirectory(savedDataDir_);
        UConfig = *savedU_;
    }

    test_support::TempDir dir_;
    std::unique_ptr<T_UConfig> savedU_;
    std::string savedDataDir_;
};

}  // namespace export_test
