// The update check: the page address with the build date, opened by the desktop's handler.
#include "app/update_check.h"

#include <cerrno>
#include <cstdio>

#include "app/help_menu.h"
#include "app/view_commands.h"
#include "platform/process_spawn.h"

#ifndef TELVORO_UPDATE_PAGE
#define TELVORO_UPDATE_PAGE ""
#endif

const char* APP_UpdatePageAddress()
{
    return TELVORO_UPDATE_PAGE;
}

const char* APP_BuildDate()
{
    return __DATE__;
}

std::string UpdateCheckAddress(const std::string& page, const char* buildDate)
{
    int year = 0, month = 0, day = 0;
    if (buildDate == nullptr || ParseBuildDate(buildDate, &year, &month, &day) == 0) return page;
    char query[48];
    std::snprintf(query, sizeof query, "?CompDate=%04d-%02d-%02d", year, month, day);
    return page + query;
}

int MI_CheckforUpdateClick(T_MainWindow& /*form*/, const std::string& page, const char* buildDate)
{
    if (page.empty()) return ENOENT;
    const std::string address = UpdateCheckAddress(page, buildDate);
    ShellExecuteBusy = 1;
    // The address goes to xdg-open as its one argument; no shell sees it.
    const int result = PLAT_OpenWithDesktop(address);
    ShellExecuteBusy = 0;
    return result;
}
