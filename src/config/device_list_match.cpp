// The device lists of the configuration dialog's audio page, without widgets.
#include "config/device_list_match.h"

#include <cctype>
#include <utility>

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A leading signed number and the name after it and its blanks ("3 Line In" -> 3, "Line In");
// a name without a number has the number 0 and is its own name part.
void SplitNumberAndName(const std::string& name, int* number, std::string* namePart)
{
    size_t i = 0;
    const bool negative = !name.empty() && name[0] == '-';
    if (negative) ++i;
    size_t digits = i;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])) != 0) ++digits;
    if (digits == i || (digits < name.size() && name[digits] == '-')) {
        *number = 0;
        *namePart = name;
        return;
    }
    int value = 0;
    for (size_t k = i; k < digits && k < i + 9; ++k) value = value * 10 + (name[k] - '0');
    *number = negative ? -value : value;
    while (digits < name.size() && name[digits] == ' ') ++digits;
    *namePart = name.substr(digits);
}

}  // namespace

std::string CFG_CutDeviceNumber(const std::string& name)
{
    size_t i = 0;
    if (i < name.size() && name[i] == '-') ++i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) != 0) ++i;
    while (i < name.size() && name[i] == ' ') ++i;
    return name.substr(i);
}

bool CFG_ParenthesisedPart(const std::string& name, std::string* inner)
{
    const std::string head = name.substr(0, 255);
    const size_t open = head.find('(');
    const size_t close = head.rfind(')');
    // A ")" before the first "(" would give a negative length: no parenthesised part then.
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    *inner = head.substr(open + 1, close - open - 1);
    return true;
}

CDeviceListBuilder::CDeviceListBuilder(std::string configured) : configured_(std::move(configured))
{
    configuredCut_ = CFG_CutDeviceNumber(configured_);
    SplitNumberAndName(configured_, &configuredNumber_, &configuredNamePart_);
}

// A configured name that is only a device number ("-1", as the factory settings have it).
static bool IsBareNumber(const std::string& name)
{
    size_t i = !name.empty() && name[0] == '-' ? 1 : 0;
    if (i >= name.size()) return false;
    for (; i < name.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) return false;
    }
    return true;
}

void CDeviceListBuilder::Test(int index)
{
    const std::string& entry = items_[static_cast<size_t>(index)];
    if (entry == configured_) selected_ = index;
    // A bare number names the entry that carries it ("-1" is "-1 Default WAVE input").
    if (selected_ < 0 && IsBareNumber(configured_) && entry.size() > configured_.size() &&
        entry.compare(0, configured_.size(), configured_) == 0 && entry[configured_.size()] == ' ') {
        selected_ = index;
    }
    const std::string cut = TrimRight(CFG_CutDeviceNumber(entry));
    // An entry that is only a number says nothing about the name.
    if (!cut.empty() && StartsWithNoCase(configuredCut_, cut)) near_ = index;
    std::string inner;
    if (selected_ < 0 && CFG_ParenthesisedPart(CFG_CutDeviceNumber(entry), &inner) && inner == configuredCut_) {
        selected_ = index;
    }
}

int CDeviceListBuilder::Add(const std::string& entry)
{
    if (entry.empty()) return -1;
    for (const std::string& item : items_) {
        if (item == entry) return -1;
    }
    items_.push_back(entry);
    const int index = static_cast<int>(items_.size()) - 1;
    Test(index);
    return index;
}

int CDeviceListBuilder::AddNumberedDevice(int number, const std::string& name)
{
    const int index = Add(std::to_string(number) + " " + name);
    if (index >= 0 && name == configuredNamePart_) {
        if (number == configuredNumber_ && selected_ < 0) {
            selected_ = index;
        } else if (selected_ != index) {
            near_ = index;
        }
    }
    return index;
}

int CDeviceListBuilder::AddDirect(const std::string& entry)
{
    items_.push_back(entry);
    const int index = static_cast<int>(items_.size()) - 1;
    if (entry == configured_) selected_ = index;
    return index;
}

void CDeviceListBuilder::SelectIfNone(int index)
{
    if (selected_ < 0 && index >= 0 && index < static_cast<int>(items_.size())) selected_ = index;
}

int CDeviceListBuilder::Finish(T_DeviceMatch* how) const
{
    if (selected_ >= 0) {
        *how = T_DeviceMatch::Exact;
        return selected_;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == configured_) {
            *how = T_DeviceMatch::Exact;
            return static_cast<int>(i);
        }
    }
    if (near_ >= 0) {
        *how = T_DeviceMatch::Near;
        return near_;
    }
    *how = T_DeviceMatch::None;
    return -1;
}
