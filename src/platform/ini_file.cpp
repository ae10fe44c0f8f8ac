// An INI file held in memory: parsing, look-up, editing and the crash-safe rewrite.
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <utility>

#include "platform/atomic_file.h"
#include "util/text_decoding.h"

namespace {

// --- Names compared without regard to ASCII case ---

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept
    {
        uint64_t h = 14695981039346656037ull;  // FNV-1a over the lower-cased bytes
        for (char c : name) {
            h ^= static_cast<uint8_t>(LowerAscii(c));
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
        }
        return true;
    }
};

// Name -> position in a vector. Heterogeneous look-up: finding a string_view allocates nothing.
using NameIndex = std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual>;

// --- Text ---

// Blanks as the class library trims them: every control character and the space.
bool IsBlank(char c)
{
    return static_cast<uint8_t>(c) <= ' ';
}

std::string_view Trim(std::string_view s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

bool IsComment(std::string_view trimmedLine)
{
    return !trimmedLine.empty() && (trimmedLine[0] == ';' || trimmedLine[0] == '#');
}

bool IsBlankOrComment(std::string_view line)
{
    const std::string_view t = Trim(line);
    return t.empty() || IsComment(t);
}

constexpr uint32_t kInvertedQuestionMark = 0xBF;

// Length of the well-formed UTF-8 sequence at text[i], 0 when none begins there.
size_t Utf8SequenceAt(std::string_view text, size_t i)
{
    const auto lead = static_cast<uint8_t>(text[i]);
    const int32_t length = TEXT_Utf8SequenceLength(lead);
    if (length <= 1) return static_cast<size_t>(length);
    if (i + static_cast<size_t>(length) > text.size()) return 0;
    for (int32_t k = 1; k < length; ++k) {
        if (!TEXT_IsUtf8Continuation(lead, k, static_cast<uint8_t>(text[i + k]))) return 0;
    }
    return static_cast<size_t>(length);
}

bool StartsWithByteOrderMark(std::string_view text)
{
    return text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF &&
           static_cast<uint8_t>(text[1]) == 0xBB && static_cast<uint8_t>(text[2]) == 0xBF;
}

// The file's bytes as UTF-8. Byte-order marks at the start are dropped (a file converted twice
// has two; a second one left in place would hide the first section's header). Well-formed
// UTF-8 passes; any other byte is taken as Windows-1252 (so files made on Windows read right),
// or as U+00BF in a file whose byte-order mark declared it UTF-8 (as the line reader does).
// The usual well-formed file is handed back in the buffer it came in: a settings file with
// long response curves runs to megabytes.
std::string DecodeFileText(std::string bytes)
{
    const bool hasMark = StartsWithByteOrderMark(bytes);
    size_t marks = 0;
    while (StartsWithByteOrderMark(std::string_view(bytes).substr(marks))) marks += 3;
    bytes.erase(0, marks);
    const std::string_view raw = bytes;

    size_t firstStray = 0;
    while (firstStray < raw.size()) {
        const size_t n = Utf8SequenceAt(raw, firstStray);
        if (n == 0) break;
        firstStray += n;
    }
    if (firstStray == raw.size()) return bytes;

    std::string out(raw.substr(0, firstStray));
    out.reserve(raw.size() + raw.size() / 8);
    for (size_t i = firstStray; i < raw.size();) {
        const size_t n = Utf8SequenceAt(raw, i);
        if (n > 0) {
            out.append(raw.substr(i, n));
            i += n;
            continue;
        }
        const auto byte = static_cast<uint8_t>(raw[i++]);
        const uint32_t codePoint =
            hasMark ? kInvertedQuestionMark : TEXT_Windows1252ToCodePoint(byte);
        uint8_t utf8[4];
        const int32_t length = TEXT_EncodeUtf8(codePoint, utf8);
        out.append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    }
    return out;
}

// A line break inside a written name or value would split it and could smuggle a section
// header or a key into the file; it becomes a blank.
std::string OneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// --- Numbers ---

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal in the 32-bit range, or "$"/"0x" hexadecimal of at most 32 bits (taken as the bit
// pattern, so $FFFFFFFF is -1), with an optional sign. False for anything else.
bool ParseInteger(std::string_view text, int32_t* value)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    bool hex = false;
    if (!text.empty() && text[0] == '$') {
        hex = true;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;

    uint64_t magnitude = 0;
    for (char c : text) {
        const int digit = hex ? HexDigit(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        const auto bits = static_cast<uint32_t>(magnitude);
        *value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (magnitude > limit) return false;
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude)
                                         : static_cast<int64_t>(magnitude);
    *value = static_cast<int32_t>(signedValue);
    return true;
}

// --- Files ---

bool ReadWholeFile(int fd, std::string* bytes)
{
    // One allocation of the right size rather than a chain of growing copies.
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) bytes->reserve(static_cast<size_t>(st.st_size));
    char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes->append(block, static_cast<size_t>(n));
    }
}

}  // namespace

// --- The image ---

struct CIniFile::Impl {
    // A key line, or any other line (comment, blank, text without '=', a repeated key) that
    // is kept as it was.
    struct Line {
        bool isKey;
        std::string key;
        std::string text;  // the value of a key line, else the whole line
    };

    struct Section {
        std::string name;
        bool hasHeader = true;  // the unnamed section at the top of a file has none
        std::vector<Line> lines;
        NameIndex keys;  // key -> position in lines
    };

    std::vector<Section> sections;
    NameIndex sectionIndex;  // name -> position in sections

    void Clear()
    {
        sections.clear();
        sectionIndex.clear();
    }

    void ReindexSections()
    {
        sectionIndex.clear();
        for (size_t i = 0; i < sections.size(); ++i) sectionIndex.emplace(sections[i].name, i);
    }

    const Section* FindSection(std::string_view name) const
    {
        const auto it = sectionIndex.find(name);
        return it == sectionIndex.end() ? nullptr : &sections[it->second];
    }
    Section* FindSection(std::string_view name)
    {
        const auto it = sectionIndex.find(name);
        return it == sectionIndex.end() ? nullptr : &sections[it->second];
    }

    // Keys before any header belong to the unnamed section, which therefore always comes
    // first; other new sections go to the end.
    Section& ObtainSection(std::string_view name, bool hasHeader)
    {
        if (Section* existing = FindSection(name)) return *existing;
        Section section;
        section.name = std::string(name);
        section.hasHeader = hasHeader && !name.empty();
        if (name.empty()) {
            sections.insert(sections.begin(), std::move(section));
            ReindexSections();
            return sections.front();
        }
        sections.push_back(std::move(section));
        sectionIndex.emplace(sections.back().name, sections.size() - 1);
        return sections.back();
    }

    static const Line* FindKey(const Section& section, std::string_view key)
    {
        const auto it = section.keys.find(key);
        return it == section.keys.end() ? nullptr : &section.lines[it->second];
    }

    // A new key goes behind the section's last key, so that blank lines and comments at the
    // section's end stay between it and the next header.
    static void AppendKey(Section& section, std::string key, std::string value)
    {
        size_t position = section.lines.size();
        while (position > 0 && !section.lines[position - 1].isKey) --position;
        if (position == 0) {
            position = section.lines.size();
            while (position > 0 && Trim(section.lines[position - 1].text).empty()) --position;
        }
        // Only non-key lines lie behind the insertion point, so no key's position shifts.
        section.keys.emplace(key, position);
        section.lines.insert(section.lines.begin() + static_cast<std::ptrdiff_t>(position),
                             Line{true, std::move(key), std::move(value)});
    }

    static void AddParsedLine(Section& section, std::string_view rawLine)
    {
        const std::string_view line = Trim(rawLine);
        const size_t equals = line.find('=');
        if (!line.empty() && !IsComment(line) && equals != std::string_view::npos) {
            const std::string_view key = Trim(line.substr(0, equals));
            // The first of repeated keys wins; the others stay in the file as they were.
            if (!key.empty() && section.keys.find(key) == section.keys.end()) {
                section.keys.emplace(std::string(key), section.lines.size());
                section.lines.push_back(
                    Line{true, std::string(key), std::string(Trim(line.substr(equals + 1)))});
                return;
            }
        }
        section.lines.push_back(Line{false, std::string(), std::string(rawLine)});
    }

    void Parse(std::string_view text)
    {
        Clear();
        Section* current = nullptr;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view rawLine = text.substr(start, end - start);
            start = end + 1;
            if (!rawLine.empty() && rawLine.back() == '\r') rawLine.remove_suffix(1);

            const std::string_view line = Trim(rawLine);
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                // A repeated header continues the section of the first one.
                current = &ObtainSection(line.substr(1, line.size() - 2), true);
                continue;
            }
            if (current == nullptr) current = &ObtainSection("", false);
            AddParsedLine(*current, rawLine);
        }
    }

    std::string Render() const
    {
        size_t estimate = 0;
        for (const Section& s : sections) {
            estimate += s.name.size() + 4;
            for (const Line& l : s.lines) estimate += l.key.size() + l.text.size() + 2;
        }
        std::string out;
        out.reserve(estimate);
        // Sections are set apart by a blank line. One read from the file counts, and a comment
        // right above a header belongs to that header, so neither gets another.
        bool separated = true;
        for (const Section& s : sections) {
            if (s.hasHeader) {
                if (!separated) out += '\n';
                out += '[';
                out += s.name;
                out += "]\n";
                separated = false;
            }
            for (const Line& l : s.lines) {
                if (l.isKey) {
                    out += l.key;
                    out += '=';
                }
                out += l.text;
                out += '\n';
                separated = !l.isKey && IsBlankOrComment(l.text);
            }
        }
        // A first name that begins with U+FEFF would pass for a byte-order mark when read.
        if (StartsWithByteOrderMark(out)) return '\n' + out;
        return out;
    }
};

CIniFile::CIniFile() : impl_(std::make_unique<Impl>()) {}
CIniFile::~CIniFile() = default;

bool CIniFile::LoadFromFile(const std::string& path)
{
    impl_->Clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    std::string bytes;
    const bool ok = ReadWholeFile(fd, &bytes);
    const int savedErrno = errno;
    close(fd);
    if (!ok) {
        errno = savedErrno;
        return false;
    }
    impl_->Parse(DecodeFileText(std::move(bytes)));
    return true;
}

void CIniFile::LoadFromText(std::string_view text)
{
    impl_->Parse(DecodeFileText(std::string(text)));
}

std::string CIniFile::ToText() const
{
    return impl_->Render();
}

bool CIniFile::SaveToFile(const std::string& path, unsigned mode) const
{
    return PLAT_ReplaceFile(path, ToText(), mode);
}

bool CIniFile::SectionExists(std::string_view section) const
{
    const Impl::Section* s = impl_->FindSection(section);
    return s != nullptr && (s->hasHeader || !s->keys.empty());
}

bool CIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const Impl::Section* s = impl_->FindSection(section);
    return s != nullptr && Impl::FindKey(*s, key) != nullptr;
}

std::string CIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const
{
    const Impl::Section* s = impl_->FindSection(section);
    const Impl::Line* line = s != nullptr ? Impl::FindKey(*s, key) : nullptr;
    return line != nullptr ? line->text : std::string(def);
}

int32_t CIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    const Impl::Section* s = impl_->FindSection(section);
    const Impl::Line* line = s != nullptr ? Impl::FindKey(*s, key) : nullptr;
    int32_t value = def;
    if (line == nullptr || !ParseInteger(line->text, &value)) return def;
    return value;
}

void CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Impl::Section& s = impl_->ObtainSection(OneLine(section), true);
    std::string name = OneLine(key);
    const auto it = s.keys.find(name);
    if (it != s.keys.end()) {
        s.lines[it->second].text = OneLine(value);
        return;
    }
    Impl::AppendKey(s, std::move(name), OneLine(value));
}

void CIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

std::vector<std::string> CIniFile::ReadSections() const
{
    std::vector<std::string> names;
    names.reserve(impl_->sections.size());
    for (const Impl::Section& s : impl_->sections) {
        // Comments above the first header make no section of their own.
        if (s.hasHeader || !s.keys.empty()) names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> CIniFile::ReadSectionKeys(std::string_view section) const
{
    std::vector<std::string> keys;
    const Impl::Section* s = impl_->FindSection(section);
    if (s == nullptr) return keys;
    keys.reserve(s->keys.size());
    for (const Impl::Line& line : s->lines) {
        if (line.isKey) keys.push_back(line.key);
    }
    return keys;
}

void CIniFile::EraseSection(std::string_view section)
{
    const auto it = impl_->sectionIndex.find(section);
    if (it == impl_->sectionIndex.end()) return;
    impl_->sections.erase(impl_->sections.begin() + static_cast<std::ptrdiff_t>(it->second));
    impl_->ReindexSections();
}

void CIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Impl::Section* s = impl_->FindSection(section);
    if (s == nullptr) return;
    const auto it = s->keys.find(key);
    if (it == s->keys.end()) return;
    const size_t position = it->second;
    s->keys.erase(it);
    s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& entry : s->keys) {
        if (entry.second > position) --entry.second;
    }
}
