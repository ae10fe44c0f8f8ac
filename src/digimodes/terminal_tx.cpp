/*
 * Moves text from a stored transmit position into a target until the target has no room, a tag
 * interrupts or the text ends. TERM_FeedTxText runs the loop, FeedOne decides about the character
 * at the position, TERM_ParseTxTag classifies a tag and HandleTag carries it out. A command is
 * merely parked in pendingCommand, and feeding rests until the caller has emptied that string.
 * T_TermTxText carries the position and the owed backspaces from one feed to the next, and the two
 * editing functions at its side keep both in step with the window.
 */
#include "digimodes/terminal_tx.h"

#include <cctype>
#include <cmath>

#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "script/interpreter_context.h"

namespace {

constexpr size_t kMaxCommand = 255;

bool StartsWith(std::string_view s, size_t at, char c)
{
    return at < s.size() && s[at] == c;
}

// Called with i just behind the leading 'i'. The letters m and g are optional, so "img photo.bmp"
// and "i photo.bmp" both give "photo.bmp".
T_TermTag ParseImageTag(std::string_view tag, size_t i)
{
    if (StartsWith(tag, i, 'm') || StartsWith(tag, i, 'M')) ++i;
    if (StartsWith(tag, i, 'g') || StartsWith(tag, i, 'G')) ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size()) return {};
    const auto c = static_cast<unsigned char>(tag[i]);
    // The name's first character must lie in 32..127, so a name starting with a Latin-1 letter
    // above that range is not taken as an image tag.
    if (c < 32 || c > 127) return {};
    return {E_TermTag::Image, std::string(tag.substr(i))};
}

}  // namespace

T_TermTag TERM_ParseTxTag(std::string_view tag)
{
    bool endTag = false;
    size_t i = 0;
    if (StartsWith(tag, 0, '/') || StartsWith(tag, 0, '\\')) {
        endTag = true;
        i = 1;
    }
    if (i >= tag.size()) return {};
    // Only this first letter is folded to lower case. "Chr65" is therefore a character tag with
    // the expression "65", while "CHR65" is not handled.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i])));
    ++i;
    switch (first) {
    case '!': return {E_TermTag::Command, std::string(tag.substr(i, kMaxCommand))};
    case 'c':
        if (StartsWith(tag, i, 'h') && StartsWith(tag, i + 1, 'r')) {
            return {E_TermTag::Character, std::string(tag.substr(i + 2))};
        }
        return {};
    case 'i': return ParseImageTag(tag, i);
    case 'r':
        // Whatever follows the r is ignored; a leading slash or backslash alone decides between on
        // and off.
        return {endTag ? E_TermTag::InverseOff : E_TermTag::InverseOn, {}};
    default: return {};
    }
}

namespace {

// Carries out a tag; false when it is no tag of ours.
bool HandleTag(const T_TermTag& tag, I_TermTxTarget& target, std::string& pendingCommand)
{
    switch (tag.Kind) {
    case E_TermTag::Command: pendingCommand = tag.Text; return true;
    case E_TermTag::Character:
        // The expression's result is cut toward zero, so 65.9 sends character 65.
        target.PutTxChar(static_cast<int>(std::trunc(target.EvalNumeric(tag.Text))));
        return true;
    case E_TermTag::Image: target.InsertImage(tag.Text); return true;
    case E_TermTag::InverseOn: target.SetInverse(true); return true;
    case E_TermTag::InverseOff: target.SetInverse(false); return true;
    case E_TermTag::NotHandled: break;
    }
    return false;
}

enum class E_Step { Sent, Stop };

// One character at the transmit position: sent, a tag carried out, or a reason to stop.
E_Step FeedOne(T_TermTxText& tx, I_TermTxTarget& target, std::string& pendingCommand, int& count)
{
    const std::string& text = tx.Text;
    const auto pos = static_cast<size_t>(tx.Position);
    if (text[pos] == '<') {
        // With '<' at position 0 the limit is at most 81, so '>' is looked for at 1 to 80, which
        // leaves room for 79 characters between the brackets.
        const size_t limit = std::min(text.size(), pos + 1 + TERM_TX_MAX_TAG + 1);
        size_t close = pos + 1;
        while (close < limit && text[close] != '>') ++close;
        // A tag still being typed (or "<>") is waited for.
        if (close >= limit || close == pos + 1) return E_Step::Stop;
        const T_TermTag tag = TERM_ParseTxTag(std::string_view(text).substr(pos + 1, close - pos - 1));
        if (HandleTag(tag, target, pendingCommand)) {
            // The position moves behind the '>' without raising the count. Stopping here lets a
            // command just parked take effect before more text follows.
            tx.Position = static_cast<int32_t>(close + 1);
            return E_Step::Stop;
        }
        // An unknown tag goes out as ordinary text: this feed sends the '<' and the next one
        // continues with the character behind it.
        if (target.PutTxChar('<')) {
            ++tx.Position;
            ++count;
        }
        return E_Step::Stop;
    }
    // The unsigned cast keeps Latin-1 codes from 128 up positive when they widen to int.
    if (!target.PutTxChar(static_cast<unsigned char>(text[pos]))) return E_Step::Stop;
    ++tx.Position;
    ++count;
    return E_Step::Sent;
}

}  // namespace

T_TermFeedResult TERM_FeedTxText(T_TermTxText& tx, I_TermTxTarget& target, std::string& pendingCommand,
                                 bool beaconMode)
{
    T_TermFeedResult r;
    if (!pendingCommand.empty()) return r;
    target.FeedScriptText();
    const auto length = static_cast<int32_t>(tx.Text.size());
    if (tx.Position > length) tx.Position = length;
    r.SentFrom = r.SentTo = tx.Position;
    // A backspace counts as sent even when refused: the Hell strip takes it as "undo the last
    // drawn character" and refuses it, and must not undo one more on every later feed.
    while (!target.IsTxBufferFullOrAlmostFull() && tx.PendingBackspaces > 0) {
        target.PutTxChar(8);
        --tx.PendingBackspaces;
    }
    if (target.IsTxBufferFullOrAlmostFull()) return r;
    while (tx.Position < length) {
        const int32_t chunkEnd = std::min(length, tx.Position + TERM_TX_CHUNK);
        bool stop = false;
        while (!stop && tx.Position < chunkEnd) {
            stop = FeedOne(tx, target, pendingCommand, r.Count) == E_Step::Stop;
            if (tx.Position >= length) r.EndReached = true;
            if (r.EndReached || target.IsTxBufferFullOrAlmostFull()) stop = true;
        }
        if (stop) break;
    }
    r.SentTo = tx.Position;
    if (tx.Position >= length) {
        tx.Position = length;
        r.EndReached = true;
    }
    // SentTo was recorded before this reset, so the caller still learns which range went out. An
    // empty text counts as ended at once.
    if (r.EndReached && beaconMode) {
        tx.Position = 0;
        r.Restarted = true;
    }
    return r;
}

void TERM_TxBackspaceKey(T_TermTxText& tx, int32_t textLength)
{
    // textLength is the length before the key took effect. With 10 characters all sent, 9 < 10
    // owes one backspace and moves the position to 9; with 9 sent, the deleted character had not
    // gone out and nothing is owed.
    if (textLength > 0 && textLength - 1 < tx.Position) {
        ++tx.PendingBackspaces;
        --tx.Position;
    }
}

void TERM_TxTextChanged(T_TermTxText& tx, std::string newText)
{
    tx.Text = std::move(newText);
    const auto length = static_cast<int32_t>(tx.Text.size());
    if (length <= tx.Position) tx.Position = length;
}

bool C_TermChannelTarget::IsTxBufferFull()
{
    return DIGIMODE_IsTxBufferFull(m_channel);
}

bool C_TermChannelTarget::IsTxBufferFullOrAlmostFull()
{
    return DIGIMODE_IsTxBufferAlmostFull(m_channel);
}

bool C_TermChannelTarget::PutTxChar(int character)
{
    if (DIGIMODE_IsTxBufferFull(m_channel)) return false;
    DIGIMODE_PutTxChar(m_channel, character);
    return true;
}

void C_TermChannelTarget::FeedScriptText()
{
    t_DigM_Vars& v = DigiModeVars[m_channel];
    while (v.HellTextIndex >= 0 && !IsTxBufferFull()) {
        const char c = v.HellText[v.HellTextIndex];
        // A negative index means there is no script text. The last array element ends the text
        // even when it holds no terminator, which keeps the index inside the array.
        if (c == '\0' || v.HellTextIndex >= DIGIM_HELL_TEXT_SIZE - 1) {
            v.HellTextIndex = -1;
            break;
        }
        // The index advances after the ring has accepted the character, so a refused one is tried
        // again on the next feed.
        if (!PutTxChar(static_cast<unsigned char>(c))) break;
        ++v.HellTextIndex;
    }
}

double C_TermChannelTarget::EvalNumeric(const std::string& expression)
{
    return CLI_EvalNumericText(10, expression.c_str(), 0.0);
}
