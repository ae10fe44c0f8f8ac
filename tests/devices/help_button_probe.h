// Watches which help page a click opens: the help folder is a temporary one and the "browser"
// is a program that does nothing, so only the command line it was started with remains.
// Everything is put back when the probe goes.
#pragma once

#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>

#include "platform/process_spawn.h"
#include "support/test_support.h"
#include "util/help_launcher.h"

namespace test_support {

class HelpButtonProbe {
public:
    HelpButtonProbe()
    {
        HELP_Init(nullptr, folder_.path().c_str(), folder_.path().c_str(), HELP_ContextTable, 1);
        std::snprintf(HELP_BrowserCommand, sizeof HELP_BrowserCommand, "%s", "true");
        HELP_LastCommandLine[0] = '\0';
    }
    ~HelpButtonProbe()
    {
        PLAT_WaitForAllDetachedPrograms();
        HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
        HELP_BrowserCommand[0] = '\0';
        HELP_LastCommandLine[0] = '\0';
    }
    HelpButtonProbe(const HelpButtonProbe&) = delete;
    HelpButtonProbe& operator=(const HelpButtonProbe&) = delete;

    // The command line that a click on the button started the browser with (empty: none).
    std::string Click(QPushButton* button)
    {
        HELP_LastCommandLine[0] = '\0';
        QTest::mouseClick(button, Qt::LeftButton);
        return HELP_LastCommandLine;
    }

private:
    TempDir folder_;
};

}  // namespace test_support
