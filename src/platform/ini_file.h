// An INI file held in memory: the whole file is read when it is loaded and written back in
// one piece. Sections and keys keep their order; names are compared without regard to
// case (ASCII) and found by hashed look-up; keys and sections this program does not know
// are kept when the file is rewritten, and so are comment lines (';' or '#') and blank lines.
// Reads CRLF and LF line ends and a UTF-8 byte-order mark; text that is not UTF-8 is taken
// as Windows-1252. Writes UTF-8 with LF. Keys before the first header belong to the unnamed
// section ""; of repeated keys the first counts, and a repeated header continues its
// section. Saving goes through a temporary file that is synced and renamed, so a crash never
// leaves half a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CIniFile {
public:
    CIniFile();
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Replaces the contents with the file's. A missing file gives an empty image and true;
    // a file that exists but cannot be read gives false (and an empty image).
    bool LoadFromFile(const std::string& path);
    // Replaces the contents with INI text.
    void LoadFromText(std::string_view text);

    // Writes the whole image to path with PLAT_ReplaceFile (platform/atomic_file.h): temporary
    // file in the same folder, fsync, rename, fsync of the folder; in place only in a folder
    // that refuses new files. mode: the permission bits of a newly created file (less the
    // umask); an existing file keeps its bits, limited to mode (never widened). A file the
    // caller may not write is not replaced; a symbolic link stays and its target is replaced.
    // Returns false and sets errno when any step fails; the old file is then untouched.
    bool SaveToFile(const std::string& path, unsigned mode = 0644) const;
    std::string ToText() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // The value's text, or def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // The value as a decimal (or "0x"/"$" hexadecimal) 32-bit integer, surrounding blanks
    // allowed; def when the key is missing or the text is no such number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;

    // Sets a value; a new section or key is appended at the end of its list (a new key behind
    // the section's last key). Line breaks in names and values become blanks, so a value can
    // never add lines to the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // Names in file order.
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionKeys(std::string_view section) const;

    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
