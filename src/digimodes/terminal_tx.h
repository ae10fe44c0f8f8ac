// The terminal's transmit feed without a window: the text to send with its transmit position,
// handed to the channel only as fast as the modulator takes it, with the tags in angle brackets
// (a command, a character by expression, an image, inverse video).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int TERM_TX_CHUNK = 80;
constexpr int TERM_TX_MAX_TAG = 79;  // characters between '<' and '>' at most

enum class E_TermTag { NotHandled, Command, Character, Image, InverseOn, InverseOff };

struct T_TermTag {
    E_TermTag Kind = E_TermTag::NotHandled;
    std::string Text;  // the command, the expression or the file name
};

// Reads the text between '<' and '>'.
T_TermTag TERM_ParseTxTag(std::string_view tag);

// Where the feed sends to: the channel's ring (or, in Hell mode, the strip).
class I_TermTxTarget {
public:
    virtual ~I_TermTxTarget() = default;
    virtual bool IsTxBufferFull() = 0;
    virtual bool IsTxBufferFullOrAlmostFull() = 0;
    // False when there is no room.
    virtual bool PutTxChar(int character) = 0;
    // The script's transmit text, sent ahead of the window's.
    virtual void FeedScriptText() {}
    virtual double EvalNumeric(const std::string& expression) = 0;
    virtual void InsertImage(const std::string& fileName) = 0;
    virtual void SetInverse(bool inverse) = 0;
};

// The transmit window's text (Latin-1) and how far it has been sent.
struct T_TermTxText {
    std::string Text;
    int32_t Position = 0;           // everything before it counts as sent
    int32_t PendingBackspaces = 0;  // typed into sent text, still to be sent
};

struct T_TermFeedResult {
    int Count = 0;        // characters handed on
    int32_t SentFrom = 0;  // this feed sent [SentFrom, SentTo): to be coloured red
    int32_t SentTo = 0;
    bool EndReached = false;
    bool Restarted = false;  // beacon mode: the whole text is to be sent again (colour it black)
};

// Hands text on until the channel's buffer is (almost) full, a tag stops it or the text ends.
// Waits (sends nothing) while a command is pending.
T_TermFeedResult TERM_FeedTxText(T_TermTxText& tx, I_TermTxTarget& target, std::string& pendingCommand,
                                 bool beaconMode);

// A backspace key in the transmit window whose text had textLength characters.
void TERM_TxBackspaceKey(T_TermTxText& tx, int32_t textLength);
// The window's text changed to newText.
void TERM_TxTextChanged(T_TermTxText& tx, std::string newText);

// The channel's transmit ring as a target (character modes; no strip).
class C_TermChannelTarget : public I_TermTxTarget {
public:
    explicit C_TermChannelTarget(int channel) : m_channel(channel) {}
    bool IsTxBufferFull() override;
    bool IsTxBufferFullOrAlmostFull() override;
    bool PutTxChar(int character) override;
    void FeedScriptText() override;
    double EvalNumeric(const std::string& expression) override;
    void InsertImage(const std::string&) override {}
    void SetInverse(bool) override {}

protected:
    int m_channel;
};
