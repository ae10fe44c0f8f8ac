// Paths of the data folders below the data-files directory, and file names made relative to
// it. Files written on Windows may hold '\' separators; what is built here uses '/'.
#include "config/data_folders.h"

#include <strings.h>

#include <vector>

#include "config/path_fields.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "platform/instance_info.h"

namespace {

bool EndsWithSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The components of a path, without empty and "." components.
std::vector<std::string> PathComponents(const std::string& path)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(begin, end - begin);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        begin = end + 1;
    }
    return parts;
}

}  // namespace

std::string CFG_GetDataSubfolder(const std::string& subfolder)
{
    std::string path = APP_DataFilesDirectory();
    if (!path.empty() && !EndsWithSeparator(path)) path += '/';
    if (!subfolder.empty()) {
        path += subfolder;
        if (!EndsWithSeparator(subfolder)) path += '/';
    }
    return path;
}

std::string CFG_GetPaletteFilePath(const std::string& paletteName)
{
    return CFG_GetDataSubfolder("palettes") + paletteName + ".pal";
}

std::string CFG_ResolvePaletteFile(const std::string& setting)
{
    const std::string path = cfg_paths::WithForwardSlashes(setting);
    if (path.find('/') == std::string::npos) {
        const bool hasExtension = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".pal") == 0;
        return CFG_GetPaletteFilePath(hasExtension ? path.substr(0, path.size() - 4) : path);
    }
    if (path[0] == '/') return path;
    return CFG_GetDataSubfolder("") + path;
}

std::string CFG_GetDataFilePath(const std::string& path)
{
    const std::string name = cfg_paths::WithForwardSlashes(path);
    const std::string base = cfg_paths::WithForwardSlashes(APP_DataFilesDirectory());
    if (name.empty() || name[0] != '/' || base.empty() || base[0] != '/') return path;
    const std::vector<std::string> n = PathComponents(name);
    const std::vector<std::string> b = PathComponents(base);
    if (n.empty()) return path;
    size_t common = 0;  // the file name itself is never a shared folder
    while (common < b.size() && common + 1 < n.size() && n[common] == b[common]) ++common;
    std::string relative;
    for (size_t i = common; i < b.size(); ++i) relative += "../";
    for (size_t i = common; i < n.size(); ++i) {
        relative += n[i];
        if (i + 1 < n.size()) relative += '/';
    }
    return relative;
}

void CFG_SaveDataFileName(CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
{
    const std::string name = cfg_paths::WithForwardSlashes(static_cast<const char*>(row.Field));
    std::string written = name;
    if (UConfig.UseRelativePaths != 0) {
        const std::string relative = CFG_GetDataFilePath(name);
        if (relative.size() <= static_cast<size_t>(row.Length)) written = relative;
    }
    CFG_WriteString(ini, section, CFG_KeyName(row.Key).c_str(), written.c_str());
}
