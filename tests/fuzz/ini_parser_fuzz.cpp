// Fuzz target of the INI parser: arbitrary bytes as a file's text, written out and read back.
// The text the class writes must read back to the same sections, keys and values, and a key
// written into the image must be found again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"

namespace {

struct Entry {
    std::string section, key, value;
};

std::vector<Entry> ContentsOf(const CIniFile& ini)
{
    std::vector<Entry> entries;
    for (const std::string& section : ini.ReadSections()) {
        entries.push_back({section, "", ""});
        for (const std::string& key : ini.ReadSectionKeys(section)) {
            entries.push_back({section, key, ini.ReadString(section, key, "\x01missing")});
        }
    }
    return entries;
}

bool operator==(const Entry& a, const Entry& b)
{
    return a.section == b.section && a.key == b.key && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CIniFile first;
    first.LoadFromText(input);
    const std::vector<Entry> contents = ContentsOf(first);
    for (const Entry& e : contents) {
        if (!e.key.empty() && e.value == "\x01missing") abort();  // a listed key not found
    }

    CIniFile second;
    second.LoadFromText(first.ToText());
    if (!(ContentsOf(second) == contents)) abort();

    // Editing the image keeps it readable: a value with any bytes, and a key added to a section
    // of the file (one whose name a program could write: no line break in it).
    std::string target = "FUZZ";
    if (!contents.empty() && contents.back().section.find_first_of("\r\n") == std::string::npos) {
        target = contents.back().section;
    }
    first.WriteString("FUZZ", "Key", input.substr(0, 64));
    first.WriteInteger(target, "Added", 42);
    CIniFile third;
    third.LoadFromText(first.ToText());
    if (third.ReadInteger(target, "Added", -1) != 42) abort();
    return 0;
}
