/*
 * Works out what a received code shows, appends text to a log file and picks bits out of a text.
 * TERM_RxShow keeps nothing between calls, so the caller passes in the previous character.
 * C_TermLog owns one file descriptor, held until Close, a failed Write or its destruction. The bit
 * reader remembers only whether it is inside a comment.
 */
#include "digimodes/terminal_rx.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "script/formatting.h"
#include "util/date_time.h"

namespace {

const char* TimeStampPattern(int32_t format)
{
    switch (format) {
    case 1: return "hh:mm ";
    case 2: return "hh:mm:ss ";
    case 3: return "YYYY-MM-DD hh:mm ";
    case 4: return "YYYY-MM-DD hh:mm:ss ";
    default: return nullptr;
    }
}

std::string CharacterText(int c, const t_DigM_Settings& s)
{
    // Senders end lines with CR LF, CR or LF alone: each shows as one line break.
    if (c == 13 || c == 10) return "\r\n";
    if (c == '0' && s.UseSlashZero != 0) return std::string(1, static_cast<char>(0xD8));
    if (c < 32) return "{" + std::to_string(c) + "}";
    return std::string(1, static_cast<char>(c));
}

}  // namespace

T_TermRxShow TERM_RxShow(int code, const t_DigM_Settings& s, double unixTime, int previousCharacter)
{
    T_TermRxShow show;
    if (code <= 0) return show;
    if (code == TERM_RX_BACKSPACE) {
        show.Action = E_TermRxAction::Backspace;
        return show;
    }
    if (code == TERM_RX_CLEAR) {
        show.Action = E_TermRxAction::Clear;
        return show;
    }
    if (code == TERM_RX_TIME_STAMP) {
        const char* pattern = TimeStampPattern(s.PrintDateOrTime);
        if (pattern == nullptr) return show;
        char text[80];
        UTL_FormatDateTime(pattern, unixTime, text, sizeof text);
        show.Action = E_TermRxAction::Text;
        show.Text = text;
        return show;
    }
    // The control codes above were compared with any flag bits still in place. 0x4041 becomes
    // 0x41, an "A", and Red is set further down.
    const int character = code & ~(TERM_RX_FLAG_PARITY | TERM_RX_FLAG_RED);
    // A notice such as the Baudot shift (2302) carries no character: its low byte is no text.
    if (character > 255 || character == 0) return show;
    if (character == 10 && previousCharacter == 13) return show;
    show.Action = E_TermRxAction::Text;
    show.Text = CharacterText(character, s);
    show.Red = (code & (TERM_RX_FLAG_PARITY | TERM_RX_FLAG_RED)) != 0;
    return show;
}

bool C_TermLog::Open(const std::string& path, std::string* error)
{
    // Lets go of a file opened earlier, which m_fd would otherwise lose track of; if the open
    // fails the log stays closed.
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool C_TermLog::Write(const std::string& text, std::string* error)
{
    if (m_fd < 0) return false;
    size_t done = 0;
    // One write may take only part of the text, so the rest is offered again.
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is read before Close can change it. A write of 0 bytes sets no errno, so it is
            // reported as a full disk instead of being tried for ever.
            if (error != nullptr) *error = std::strerror(n < 0 ? errno : ENOSPC);
            Close();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void C_TermLog::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::string TERM_LogFilePath(const char* pattern, const std::string& folder, double unixTime)
{
    char name[1024];
    CLI_ExpandDateTimeTags(pattern, name, sizeof name, unixTime);
    std::string path = name;
    // An absolute name is kept as it is, and an empty one stays empty.
    if (!path.empty() && path[0] != '/' && !folder.empty()) {
        path = folder + (folder.back() == '/' ? "" : "/") + path;
    }
    return path;
}

int C_RawBitReader::Feed(uint8_t byte)
{
    if (m_inComment) {
        // Comments do not nest: the first ")" ends one, however many "(" it held.
        if (byte == ')') m_inComment = false;
        return kNone;
    }
    switch (byte) {
    case '(': m_inComment = true; return kNone;
    case '0':
    case 0xD8: return kZero;
    case '1': return kOne;
    case '?': return kErased;
    default: return kNone;
    }
}

float C_RawBitReader::SoftValue(int symbol)
{
    // kNone gives 0 too, the same as an erased bit.
    return symbol == kZero ? -1.0f : (symbol == kOne ? 1.0f : 0.0f);
}
