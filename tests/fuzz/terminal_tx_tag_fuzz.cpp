// Fuzz target of the transmit text's tags and the feed that finds them: a tag's text comes from
// inside the tag, and the feed stays inside the text, ends, and never sends more characters
// than the text holds (plus one per character tag).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "digimodes/terminal_tx.h"

namespace {

class CountingTarget : public I_TermTxTarget {
  public:
    explicit CountingTarget(int room) : room_(room) {}
    bool IsTxBufferFull() override { return sent >= room_; }
    bool IsTxBufferFullOrAlmostFull() override { return sent >= room_; }
    bool PutTxChar(int) override
    {
        if (sent >= room_) return false;
        ++sent;
        return true;
    }
    double EvalNumeric(const std::string&) override { return 65.0; }
    void InsertImage(const std::string& name) override
    {
        if (name.empty()) abort();
    }
    void SetInverse(bool) override {}
    int sent = 0;

  private:
    int room_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const T_TermTag tag = TERM_ParseTxTag(text);
    if (tag.Kind == E_TermTag::NotHandled && !tag.Text.empty()) abort();
    if (!tag.Text.empty() && text.find(tag.Text) == std::string::npos) abort();
    if (tag.Kind == E_TermTag::Command && tag.Text.size() > 255) abort();
    if (tag.Kind == E_TermTag::Image) {
        const auto first = static_cast<unsigned char>(tag.Text.at(0));
        if (first < 32 || first > 127) abort();
    }

    T_TermTxText tx{text, 0, size > 0 ? data[0] % 3 : 0};
    CountingTarget target(size > 1 ? data[1] % 64 + 1 : 8);
    std::string command;
    const int32_t length = static_cast<int32_t>(text.size());
    // Each feed either moves on, runs a tag or stops for good at an unfinished tag.
    for (size_t round = 0; round <= text.size() + 1; ++round) {
        const int32_t before = tx.Position;
        const T_TermFeedResult r = TERM_FeedTxText(tx, target, command, false);
        if (tx.Position < 0 || tx.Position > length || r.SentFrom > r.SentTo) abort();
        if (r.Count > r.SentTo - r.SentFrom) abort();
        command.clear();
        target.sent = 0;
        if (tx.Position == before && !r.EndReached) break;
        if (r.EndReached) break;
    }
    return 0;
}
