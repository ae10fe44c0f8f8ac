// The terminal's receive side without a window: what one receive-ring entry shows, the decoder
// log file, and the reader of "raw bit" text files.
#pragma once

#include <cstdint>
#include <string>

#include "config/digimode_settings.h"

constexpr int TERM_RX_BACKSPACE = 8;
constexpr int TERM_RX_CLEAR = 2286;
constexpr int TERM_RX_TIME_STAMP = 2287;
constexpr int TERM_RX_FLAG_PARITY = 0x2000;
constexpr int TERM_RX_FLAG_RED = 0x4000;
constexpr int TERM_RX_MAX_TEXT = 32000;   // the window's text is cut ...
constexpr int TERM_RX_KEEP_TEXT = 30000;  // ... to its last this many characters
constexpr int TERM_RX_MAX_PER_DRAIN = 1000;

enum class E_TermRxAction { Nothing, Backspace, Clear, Text };

struct T_TermRxShow {
    E_TermRxAction Action = E_TermRxAction::Nothing;
    std::string Text;  // Latin-1 bytes, for Text
    bool Red = false;
};

// The byte a plain entry shows as itself (a character 32..255 without flag bits, and not a zero
// that is shown slashed), or -1: the common case, which needs no text built.
inline int TERM_RxPlainByte(int code, const t_DigM_Settings& s)
{
    if (code < 32 || code > 255 || (code == '0' && s.UseSlashZero != 0)) return -1;
    return code;
}

// What a ring entry (a character with its flag bits, or a control code) does to the window.
// Entries that carry no character (0, and codes above 255 that are no control code, such as
// the Baudot shift notice) show nothing. unixTime is used for the time stamp only.
// previousCharacter is the character of the entry shown before (0 none): a line feed breaks
// the line, unless it follows a carriage return, which already did.
T_TermRxShow TERM_RxShow(int code, const t_DigM_Settings& s, double unixTime, int previousCharacter = 0);

// The decoder log: every shown text appended to a file. A failed write closes it, so that the
// menu never claims logging that no longer happens.
class C_TermLog {
public:
    C_TermLog() = default;
    ~C_TermLog() { Close(); }
    C_TermLog(const C_TermLog&) = delete;
    C_TermLog& operator=(const C_TermLog&) = delete;

    // Opens (creating when missing) for appending; false with the system's text in *error.
    bool Open(const std::string& path, std::string* error);
    // Appends; on failure closes the log and gives the system's text.
    bool Write(const std::string& text, std::string* error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// The log file's name: date and time tags in angle brackets expanded at unixTime, and a relative
// name placed in the given folder.
std::string TERM_LogFilePath(const char* pattern, const std::string& folder, double unixTime);

// Raw bits from a text: '0' (or 0xD8, a slashed zero) a 0 bit, '1' a 1 bit, '?' an erased bit,
// "(...)" a comment; every other byte is ignored. Fed one byte at a time, so that a file can be
// read in slices.
class C_RawBitReader {
public:
    enum : int { kNone = -1, kZero = 0, kOne = 1, kErased = 2 };
    int Feed(uint8_t byte);
    // The soft value the bit decoder takes for a symbol: -1, +1 or 0 (erased).
    static float SoftValue(int symbol);

private:
    bool m_inComment = false;
};
