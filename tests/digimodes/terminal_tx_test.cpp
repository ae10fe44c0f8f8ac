/*
 * Drives the sending side of the terminal: parsing a tag, feeding text to a target and taking back
 * characters already sent. T_TermTxText carries the position and the pending backspaces from one
 * feed to the next. The command string hands a tag's command to the caller, who must clear it
 * before more text flows. RecordingTarget stands in for the ring and keeps what arrives; one test
 * uses the real channel target instead. For a deletion, TERM_TxBackspaceKey is called before
 * TERM_TxTextChanged, while the old text is still in place.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digimode_test_support.h"
#include "digimodes/terminal_tx.h"

namespace terminal_tx_test {

namespace {

// A character tag keeps the blank in front of its expression, while an image tag drops the blanks
// before the file name. A tag that is NotHandled gives an empty text, so the caller has to fall
// back on the characters themselves.
TEST(TerminalTxTag, Parse)
{
    const struct {
        const char* tag;
        E_TermTag kind;
        const char* text;
    } kCases[] = {
        {"chr 64+1", E_TermTag::Character, " 64+1"},
        {"Chr 65", E_TermTag::Character, " 65"},  // the first letter ignores case ...
        {"CHR 65", E_TermTag::NotHandled, ""},    // ... 'h' and 'r' must be lower case
        {"c", E_TermTag::NotHandled, ""},
        {"!x=1", E_TermTag::Command, "x=1"},
        {"/!x", E_TermTag::Command, "x"},
        {"img f.bmp", E_TermTag::Image, "f.bmp"},
        {"IMG  pic.jpg", E_TermTag::Image, "pic.jpg"},
        {"i f.bmp", E_TermTag::Image, "f.bmp"},
        {"img", E_TermTag::NotHandled, ""},
        {"img \x01", E_TermTag::NotHandled, ""},
        {"img \xE9.bmp", E_TermTag::NotHandled, ""},
        {"rev", E_TermTag::InverseOn, ""},
        {"r", E_TermTag::InverseOn, ""},
        {"/rev", E_TermTag::InverseOff, ""},
        {"\\rev", E_TermTag::InverseOff, ""},
        {"b", E_TermTag::NotHandled, ""},
        {"/", E_TermTag::NotHandled, ""},
    };
    for (const auto& c : kCases) {
        const T_TermTag tag = TERM_ParseTxTag(c.tag);
        EXPECT_EQ(tag.Kind, c.kind) << c.tag;
        EXPECT_EQ(tag.Text, c.text) << c.tag;
    }
    // The text after the "!" is cut at 255 characters.
    EXPECT_EQ(TERM_ParseTxTag("!" + std::string(300, 'a')).Text.size(), 255u);
}

// A ring of a given room that records what it got.
class RecordingTarget : public I_TermTxTarget {
public:
    // Without almostFull both limits equal room. With it, a feed can be made to stop early while
    // PutTxChar would still accept characters.
    explicit RecordingTarget(int room, int almostFull = -1) : room_(room), almost_(almostFull < 0 ? room : almostFull) {}
    bool IsTxBufferFull() override { return static_cast<int>(sent.size()) >= room_; }
    bool IsTxBufferFullOrAlmostFull() override { return static_cast<int>(sent.size()) >= almost_; }
    bool PutTxChar(int c) override
    {
        if (IsTxBufferFull()) return false;
        sent.push_back(c);
        return true;
    }
    double EvalNumeric(const std::string& e) override
    {
        expressions.push_back(e);
        // Only the exact expression with its leading blank gives 65, an 'A'. An altered one gives
        // 0 and so shows up in the sent text.
        return e == " 64+1" ? 65.0 : 0.0;
    }
    void InsertImage(const std::string& f) override { images.push_back(f); }
    void SetInverse(bool on) override { inverse.push_back(on); }
    // Plays the modem emptying the ring from the front. The minimum keeps the erase inside the
    // vector when n exceeds what is there.
    void Take(int n) { sent.erase(sent.begin(), sent.begin() + std::min<size_t>(n, sent.size())); }

    std::vector<int> sent;
    std::vector<std::string> expressions;
    std::vector<std::string> images;
    std::vector<bool> inverse;

private:
    int room_;
    int almost_;
};

std::string Sent(const RecordingTarget& t)
{
    return std::string(t.sent.begin(), t.sent.end());
}

TEST(TerminalTxFeed, StopsWhenAlmostFullAndResumesWhereItStopped)
{
    T_TermTxText tx{"hello world", 0, 0};
    // The almost-full limit of 4 ends a feed long before the room of 100: positions 0 to 4 send
    // "hell", 4 to 8 "o wo" and 8 to 11 "rld", which stays below the limit and so reaches the end.
    RecordingTarget target(100, 4);
    std::string command;
    T_TermFeedResult r = TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(Sent(target), "hell");
    EXPECT_EQ(r.Count, 4);
    EXPECT_EQ(r.SentFrom, 0);
    EXPECT_EQ(r.SentTo, 4);
    EXPECT_FALSE(r.EndReached);
    target.Take(4);
    r = TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(Sent(target), "o wo");
    EXPECT_EQ(r.SentFrom, 4);
    target.Take(4);
    r = TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(Sent(target), "rld");
    EXPECT_TRUE(r.EndReached);
    EXPECT_EQ(tx.Position, 11);
}

TEST(TerminalTxFeed, LongTextGoesInChunks)
{
    T_TermTxText tx{std::string(250, 'a'), 0, 0};
    RecordingTarget target(1000);
    std::string command;
    const T_TermFeedResult r = TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(r.Count, 250);
    EXPECT_TRUE(r.EndReached);
}

TEST(TerminalTxFeed, Tags)
{
    // Position counts a tag with both its brackets: in the first case "A" is 1 and "<chr 64+1>" is
    // 10, which gives 11. The "B" behind it is left for the next feed.
    const struct {
        const char* text;
        const char* sent;
        int32_t position;  // after one feed
        const char* command;
    } kCases[] = {
        {"A<chr 64+1>B", "AA", 11, ""},      // a handled tag ends the feed
        {"<chr 64+1>B", "A", 10, ""},
        {"x<!x=1>yz", "x", 7, "x=1"},
        {"<!x=1>yz", "", 6, "x=1"},
        {"<c>d", "<", 1, ""},                // not ours: '<' goes as a character
        {"ab<cd", "ab", 2, ""},              // a tag still being typed waits
        {"<>x", "", 0, ""},
        {"<rev>", "", 5, ""},
        {"<img f.bmp>", "", 11, ""},
    };
    for (const auto& c : kCases) {
        T_TermTxText tx{c.text, 0, 0};
        RecordingTarget target(100);
        std::string command;
        TERM_FeedTxText(tx, target, command, false);
        EXPECT_EQ(Sent(target), c.sent) << c.text;
        EXPECT_EQ(tx.Position, c.position) << c.text;
        EXPECT_EQ(command, c.command) << c.text;
    }
}

TEST(TerminalTxFeed, PendingCommandHoldsTheTextAfterIt)
{
    T_TermTxText tx{"<!cmd>after", 0, 0};
    RecordingTarget target(100);
    std::string command;
    TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(command, "cmd");
    // The command is still set, so "after" must wait; otherwise text could overtake the command
    // written before it.
    const T_TermFeedResult held = TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(held.Count, 0);
    EXPECT_EQ(Sent(target), "");
    command.clear();  // the timer ran it
    TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(Sent(target), "after");
}

TEST(TerminalTxFeed, TagsReachTheTarget)
{
    T_TermTxText tx{"<img pic.bmp><rev><chr 64+1></rev>", 0, 0};
    RecordingTarget target(100);
    std::string command;
    // Each of the four tags ends its feed, so four calls are needed. The fifth finds nothing left
    // and must add nothing.
    for (int i = 0; i < 5; ++i) TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(target.images, std::vector<std::string>{"pic.bmp"});
    EXPECT_EQ(target.inverse, (std::vector<bool>{true, false}));
    EXPECT_EQ(Sent(target), "A");
}

TEST(TerminalTxFeed, BeaconStartsAgain)
{
    T_TermTxText tx{"cq", 0, 0};
    RecordingTarget target(100);
    std::string command;
    // With the last argument true, reaching the end puts Position back to 0. The text goes out
    // once per feed, although the ring has room for 100 characters.
    T_TermFeedResult r = TERM_FeedTxText(tx, target, command, true);
    EXPECT_TRUE(r.Restarted);
    EXPECT_EQ(tx.Position, 0);
    r = TERM_FeedTxText(tx, target, command, true);
    EXPECT_EQ(Sent(target), "cqcq");
}

TEST(TerminalTxFeed, BackspaceIntoSentText)
{
    T_TermTxText tx{"abc", 0, 0};
    RecordingTarget target(100);
    std::string command;
    TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(tx.Position, 3);
    // The "c" has already been sent, so deleting it has to leave one pending backspace. The next
    // feed sends that as 8, ahead of the new "d".
    TERM_TxBackspaceKey(tx, 3);
    TERM_TxTextChanged(tx, "ab");
    EXPECT_EQ(tx.Position, 2);
    EXPECT_EQ(tx.PendingBackspaces, 1);
    TERM_TxTextChanged(tx, "abd");
    TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(target.sent, (std::vector<int>{'a', 'b', 'c', 8, 'd'}));
    // A backspace on unsent text sends nothing.
    tx = T_TermTxText{"xy", 0, 0};
    TERM_TxBackspaceKey(tx, 2);
    EXPECT_EQ(tx.PendingBackspaces, 0);
    // With the cursor at 0 there is nothing to delete, and Position must not fall below 0.
    TERM_TxBackspaceKey(tx, 0);
    EXPECT_EQ(tx.Position, 0);
}

TEST(TerminalTxFeed, FullRingKeepsTheCharacter)
{
    T_TermTxText tx{"abc", 0, 0};
    // Room 0 makes both limits 0, so the target is full before the first character.
    RecordingTarget target(0);
    std::string command;
    const T_TermFeedResult r = TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(tx.Position, 0);
}

class TerminalChannelTarget : public DigimodeEngineTest {};

TEST_F(TerminalChannelTarget, ScriptTextGoesFirstIntoTheRing)
{
    DIGIMODE_SetHellTxText(0, "ab");
    C_TermChannelTarget target(0);
    T_TermTxText tx{"c", 0, 0};
    std::string command;
    TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(DigiModeVars[0].HellTextIndex, -1);
    std::string ring;
    // Empties the ring in sending order; a negative value means that no character is left.
    for (int c; (c = DIGIMODE_GetNextTxChar(0)) >= 0;) ring += static_cast<char>(c);
    EXPECT_EQ(ring, "abc");
    EXPECT_EQ(target.EvalNumeric("64+1"), 65.0);
}

// The Hell strip takes a backspace as "undo the last drawn character" and refuses it; it is
// still sent once only, not again on every later feed.
TEST(TerminalTxFeed, RefusedBackspaceIsOfferedOnce)
{
    class UndoTarget : public RecordingTarget {
    public:
        UndoTarget() : RecordingTarget(100) {}
        bool PutTxChar(int c) override
        {
            if (c == 8) {
                ++undone;
                return false;
            }
            return RecordingTarget::PutTxChar(c);
        }
        int undone = 0;
    } target;
    T_TermTxText tx{"ab", 0, 0};
    std::string command;
    TERM_FeedTxText(tx, target, command, false);
    TERM_TxBackspaceKey(tx, 2);
    TERM_TxTextChanged(tx, "a");
    // The remaining "a" has been sent before, so only the backspace can reach the target. The
    // refusal must use it up, which keeps undone at 1 over all three feeds.
    for (int i = 0; i < 3; ++i) TERM_FeedTxText(tx, target, command, false);
    EXPECT_EQ(target.undone, 1);
    EXPECT_EQ(tx.PendingBackspaces, 0);
}

}  // namespace

}  // namespace terminal_tx_test
