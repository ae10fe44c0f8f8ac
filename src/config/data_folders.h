// Paths of the data folders: every data file lives under the data-files directory, in
// subfolders such as "configurations", "palettes", "screenshots", "logfiles",
// "command_files", "conditional_actions" and "waveforms". Paths are returned as strings, so a
// long directory never overflows a buffer and any thread may ask for them.
#pragma once

#include <string>

// The data-files directory with a trailing '/', followed by the subfolder and a closing '/'
// when a subfolder is given ("" gives the directory itself with one trailing '/'). A
// subfolder that already ends in '/' or '\' gets no second separator. An empty directory
// stays empty, so the result is then the subfolder alone.
std::string CFG_GetDataSubfolder(const std::string& subfolder);

// The palette file of that name: the "palettes" folder, the name and ".pal".
std::string CFG_GetPaletteFilePath(const std::string& paletteName);

// The palette file that a palette setting names. Settings hold full paths (the defaults and the
// file dialogs), paths relative to the data-files directory (written with relative paths on, or
// on Windows with '\'), or a bare palette name with or without ".pal" (the palette list and
// the direction finder's palette): a bare name is a file of the palettes folder, a relative
// path lies under the data-files directory, a full path stays as it is.
std::string CFG_ResolvePaletteFile(const std::string& setting);

// The path as it is stored when the user wants relative file names: relative to the
// data-files directory, with one "../" for every level of the directory that the path does
// not share. Relative paths and Windows paths with a drive letter are returned unchanged.
std::string CFG_GetDataFilePath(const std::string& path);
