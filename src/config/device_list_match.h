// The device lists of the configuration dialog's audio page without widgets: entries are added
// one by one and tested against the configured device name (exactly, by the name without its
// device number, or by the text in parentheses), and the result says which entry to select,
// whether that is only a near match, or that nothing matched.
#pragma once

#include <string>
#include <vector>

// A name without its device number: one leading '-', the digits after it and the blanks after
// those are cut ("3 Line In" -> "Line In", "-1 Default" -> "Default").
std::string CFG_CutDeviceNumber(const std::string& name);

// The text between the first '(' and the last ')' of the name's first 255 characters; false
// when there is no such pair in that order.
bool CFG_ParenthesisedPart(const std::string& name, std::string* inner);

// How a list's selection came about.
enum class T_DeviceMatch { Exact, Near, None };

class CDeviceListBuilder {
public:
    explicit CDeviceListBuilder(std::string configured);

    // Adds an entry unless it is empty or already listed and tests it against the configured
    // name; returns its index, or -1 when it was not added.
    int Add(const std::string& entry);
    // Adds a sound card's entry ("<n> <name>"): besides the tests of Add, a product name equal
    // to the configured name part selects it when the numbers agree and nothing is selected
    // yet, else it becomes the near match.
    int AddNumberedDevice(int number, const std::string& name);
    // Adds without the duplicate and near-match tests; selected when equal to the configured
    // name.
    int AddDirect(const std::string& entry);
    // Selects the entry (when nothing is selected yet).
    void SelectIfNone(int index);

    bool HasSelection() const { return selected_ >= 0; }
    const std::vector<std::string>& Items() const { return items_; }

    // The final selection: the exact or parenthesised match, else the first entry equal to
    // the configured name, else the near match; -1 with None when nothing fits.
    int Finish(T_DeviceMatch* how) const;

private:
    void Test(int index);

    std::string configured_;
    std::string configuredCut_;
    std::string configuredNamePart_;
    int configuredNumber_ = 0;
    std::vector<std::string> items_;
    int selected_ = -1;
    int near_ = -1;
};
