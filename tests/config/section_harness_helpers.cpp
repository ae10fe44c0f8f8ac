// The checks of the section harness and its parameterised test (see section_harness.h).
#include "config/section_harness.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "config/config_store.h"
#include "config/setting_limits.h"
#include "config/settings_table.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace section_harness {
namespace {

constexpr const char* kNoNumber = "not a number";

// --- Fields ---

bool IsText(const FieldRef& field)
{
    return std::holds_alternative<TextField>(field);
}

// The number v after it was stored into the field's type.
double AsFieldType(const FieldRef& field, double v)
{
    return std::visit(
        [v](auto p) -> double {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<decltype(p), TextField>) {
                return 0;
            } else if constexpr (std::is_floating_point_v<T>) {
                return static_cast<double>(static_cast<T>(v));
            } else {
                // Integer fields take the low bits, as the loaders' assignments from int32 do.
                return static_cast<double>(static_cast<T>(static_cast<int64_t>(v)));
            }
        },
        field);
}

double GetNumber(const FieldRef& field)
{
    return std::visit(
        [](auto p) -> double {
            if constexpr (std::is_same_v<decltype(p), TextField>) {
                return 0;
            } else {
                return static_cast<double>(*p);
            }
        },
        field);
}

void SetNumber(const FieldRef& field, double v)
{
    std::visit(
        [v](auto p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<decltype(p), TextField>) {
                return;
            } else if constexpr (std::is_floating_point_v<T>) {
                *p = static_cast<T>(v);
            } else {
                *p = static_cast<T>(static_cast<int64_t>(v));
            }
        },
        field);
}

std::string GetText(const FieldRef& field)
{
    const TextField& t = std::get<TextField>(field);
    return std::string(t.text, strnlen(t.text, static_cast<size_t>(t.size)));
}

void SetText(const FieldRef& field, const std::string& text)
{
    const TextField& t = std::get<TextField>(field);
    const size_t n = std::min(text.size(), static_cast<size_t>(t.size - 1));
    std::memcpy(t.text, text.data(), n);
    t.text[n] = '\0';
}

// The bytes of the field, for restoring it after a row.
std::pair<void*, size_t> Storage(const FieldRef& field)
{
    return std::visit(
        [](auto p) -> std::pair<void*, size_t> {
            if constexpr (std::is_same_v<decltype(p), TextField>) {
                return {p.text, static_cast<size_t>(p.size)};
            } else {
                return {p, sizeof *p};
            }
        },
        field);
}

bool IsOneByte(const FieldRef& field)
{
    return std::holds_alternative<uint8_t*>(field) || std::holds_alternative<int8_t*>(field);
}

// --- Values and their text forms ---

std::string FormatDouble(double v, int precision)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, precision);
    return std::string(text, r.ptr);
}

double ParseDouble(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string BitListText(uint32_t mask)
{
    std::string text;
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(bit + 1);
    }
    return text;
}

std::string PatternText(size_t length)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (size_t i = 0; i < length; ++i) text += kChars[(i * 7 + 3) % (sizeof kChars - 1)];
    return text;
}

size_t MaxTextLength(const Row& row)
{
    const size_t fieldMax = static_cast<size_t>(std::get<TextField>(row.field).size - 1);
    if (row.form.maxLength <= 0) return fieldMax;
    return std::min(fieldMax, static_cast<size_t>(row.form.maxLength));
}

// The field's value as it should be after storing v into it (texts cut to the maximum).
Value Normalised(const Row& row, const Value& v)
{
    if (IsText(row.field)) return Use(v.text.substr(0, std::min(v.text.size(), MaxTextLength(row))).c_str());
    if (row.form.kind == FormKind::BitList && !v.text.empty()) {
        return Use(AsFieldType(row.field, CFG_NumberListToBits(v.text.c_str())));
    }
    if (row.form.kind == FormKind::Flag) return Use(v.number != 0 ? 1.0 : 0.0);
    return Use(AsFieldType(row.field, v.number));
}

// The limits that loading applies to the row's key, or null.
const T_CFG_Range* LimitsOf(const Row& row)
{
    static const char* const kPositionKeys[] = {"Left", "Top", "Width", "Height", "Visible", "FormStyle"};
    for (T_CFG_SectionList sections : CFG_AllSettingsSections()) {
        for (const T_CFG_Section& section : sections) {
            if (CFG_SectionName(section) != row.section) continue;
            for (const T_CFG_SettingRow& r : section.Rows) {
                if (r.Form == T_CFG_Form::WindowPosition) {
                    for (const char* key : kPositionKeys) {
                        if (std::strcmp(key, row.key) == 0) return &cfg_limits::kWindowCoordinate;
                    }
                }
                if (r.Key.Name != nullptr && CFG_KeyName(r.Key) == row.key && r.Range.Set) return &r.Range;
            }
        }
    }
    return nullptr;
}

// A number the form chose, moved into the key's limits when it lies outside them: a value
// with many digits inside the range (a whole number for integer fields).
Value WithinLimits(const Row& row, const Value& chosen)
{
    const T_CFG_Range* limits = LimitsOf(row);
    if (limits == nullptr || (chosen.number >= limits->Min && chosen.number <= limits->Max)) return chosen;
    const double span = limits->Max - limits->Min;
    const double inside = limits->Min + span * 0.3456789012345678;
    const bool whole = !std::holds_alternative<float*>(row.field) && !std::holds_alternative<double*>(row.field);
    return Use(whole ? std::floor(inside) : inside);
}

Value ChosenTestValue(const Row& row);

Value TestValueOf(const Row& row)
{
    if (row.test.set || IsText(row.field) || row.form.kind == FormKind::Flag ||
        row.form.kind == FormKind::BitList) {
        return ChosenTestValue(row);
    }
    return WithinLimits(row, ChosenTestValue(row));
}

Value ChosenTestValue(const Row& row)
{
    if (row.test.set) return row.test;
    if (IsText(row.field)) return Use(PatternText(MaxTextLength(row)).c_str());
    switch (row.form.kind) {
        case FormKind::Flag:
            return Use(5.0);  // must be written as 1
        case FormKind::BitList:
            return Use(static_cast<double>(0x80000013u));
        case FormKind::Double12:
        case FormKind::Double16:
            return Use(1234.567890123456);  // more digits than %.12lg keeps
        case FormKind::Scaled:
            return Use(1234.567890123456 / row.form.factor);
        case FormKind::Integer:
        case FormKind::Colour:
        case FormKind::String:
            break;
    }
    if (std::holds_alternative<uint32_t*>(row.field)) return Use(0x00A1B2C3);
    if (std::holds_alternative<int16_t*>(row.field)) return Use(-12345);
    if (IsOneByte(row.field)) return Use(77);
    if (std::holds_alternative<float*>(row.field) || std::holds_alternative<double*>(row.field)) {
        return Use(321);
    }
    return Use(row.form.kind == FormKind::Colour ? 0x00A1B2C3 : -1234567);
}

bool SameValue(const Row& row, const Value& a, const Value& b)
{
    if (IsText(row.field)) return a.text == b.text;
    return Normalised(row, a).number == Normalised(row, b).number;
}

// A value for the field while a file loads: different from the saved one and from the
// constant read default, so that the check sees where the loaded value came from.
Value OtherValueOf(const Row& row, const Value& saved)
{
    if (row.other.set) return row.other;
    std::vector<Value> candidates;
    if (IsText(row.field)) {
        candidates = {Use("other"), Use("x"), Use("")};
    } else if (row.form.kind == FormKind::Flag) {
        candidates = {Use(0.0), Use(1.0)};
    } else if (row.form.kind == FormKind::BitList) {
        candidates = {Use(0x104), Use(0x40), Use(0.0)};
    } else if (IsOneByte(row.field)) {
        candidates = {Use(42), Use(7), Use(0.0)};
    } else if (std::holds_alternative<float*>(row.field) || std::holds_alternative<double*>(row.field)) {
        candidates = {Use(-42.25), Use(77.5), Use(0.0)};
    } else {
        candidates = {Use(4242), Use(77), Use(0.0)};
    }
    for (const Value& c : candidates) {
        if (SameValue(row, c, saved)) continue;
        if (!row.readDefault.current && SameValue(row, c, row.readDefault.constant)) continue;
        return c;
    }
    return candidates.front();
}

std::string ExpectedText(const Row& row, const Value& v)
{
    const Value stored = Normalised(row, v);
    switch (row.form.kind) {
        case FormKind::Integer:
        case FormKind::Colour:
            return std::to_string(static_cast<int32_t>(static_cast<int64_t>(stored.number)));
        case FormKind::Flag:
            return stored.number != 0 ? "1" : "0";
        case FormKind::Double12:
            return FormatDouble(stored.number, 12);
        case FormKind::Double16:
            return FormatDouble(stored.number, 16);
        case FormKind::Scaled:
            return FormatDouble(stored.number * row.form.factor, row.form.precision);
        case FormKind::BitList:
            return BitListText(static_cast<uint32_t>(static_cast<int64_t>(stored.number)));
        case FormKind::String:
            return stored.text;
    }
    return {};
}

// What the field holds after loading the text the row's form wrote for v.
Value ExpectedLoaded(const Row& row, const Value& v)
{
    const std::string text = ExpectedText(row, v);
    switch (row.form.kind) {
        case FormKind::Double12:
        case FormKind::Double16:
            return Normalised(row, Use(ParseDouble(text)));
        case FormKind::Scaled:
            return Normalised(row, Use(ParseDouble(text) / row.form.factor));
        default:
            return Normalised(row, v);
    }
}

Value FieldValue(const Row& row)
{
    if (IsText(row.field)) return Use(GetText(row.field).c_str());
    return Use(GetNumber(row.field));
}

void SetField(const Row& row, const Value& v)
{
    if (IsText(row.field)) {
        SetText(row.field, v.text);
    } else if (row.form.kind == FormKind::BitList && !v.text.empty()) {
        SetNumber(row.field, CFG_NumberListToBits(v.text.c_str()));
    } else {
        SetNumber(row.field, v.number);
    }
}

std::string Describe(const Value& v, const Row& row)
{
    return IsText(row.field) ? "\"" + v.text + "\"" : FormatDouble(v.number, 17);
}

void ExpectField(const Row& row, const Value& expected, const char* what)
{
    const Value actual = FieldValue(row);
    bool equal = false;
    if (IsText(row.field)) {
        equal = actual.text == expected.text;
    } else if (row.form.kind == FormKind::Scaled) {
        // Written as field x factor and read back as text / factor (or x 1/factor).
        const double tolerance = std::fabs(expected.number) * 1e-15;
        equal = std::fabs(actual.number - expected.number) <= tolerance;
    } else {
        equal = actual.number == expected.number;
    }
    EXPECT_TRUE(equal) << "[" << row.section << "] " << row.key << ", " << what
                       << ": the field holds " << Describe(actual, row) << ", expected "
                       << Describe(expected, row);
}

Value ReadDefaultResult(const Row& row, const Value& other)
{
    return row.readDefault.current ? Normalised(row, other) : Normalised(row, row.readDefault.constant);
}

// Saves the test value and returns the file's image; false (after reporting) when the key is
// not in the file.
bool SaveTestValue(const Row& row, const Store& store, const std::string& path, CIniFile* ini)
{
    SetField(row, TestValueOf(row));
    EXPECT_EQ(1, store.save(path.c_str(), row.flags)) << "saving [" << row.section << "] failed";
    EXPECT_TRUE(ini->LoadFromFile(path));
    EXPECT_TRUE(ini->ValueExists(row.section, row.key))
        << "[" << row.section << "] " << row.key << " was not written";
    return ini->ValueExists(row.section, row.key);
}

// Writes the image back, loads it with the field holding `other`, and checks the field.
void LoadAndExpect(const Row& row, const Store& store, const std::string& path, const CIniFile& ini,
                   const Value& other, const Value& expected, const char* what)
{
    ASSERT_TRUE(ini.SaveToFile(path));
    SetField(row, other);
    store.load(path.c_str(), row.flags);
    ExpectField(row, expected, what);
}

int SaveConfigStore(const char* path, uint8_t flags)
{
    return CFG_SaveConfig(path, flags);
}

void LoadConfigStore(const char* path, uint8_t flags)
{
    CFG_LoadConfig(path, flags);
}

}  // namespace

Store ConfigStore()
{
    return Store{SaveConfigStore, LoadConfigStore};
}

std::vector<RowParam> RowsOf(const SectionTable& table)
{
    std::vector<RowParam> params;
    for (size_t i = 0; i < table.rows.size(); ++i) params.push_back(RowParam{&table, i});
    return params;
}

std::string RowName(const testing::TestParamInfo<RowParam>& info)
{
    const auto nameOf = [](const Row& row) {
        std::string name = std::string(row.section) + "_" + row.key;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    };
    const std::vector<Row>& rows = info.param.table->rows;
    std::string name = nameOf(rows[info.param.index]);
    for (size_t i = 0; i < info.param.index; ++i) {
        if (nameOf(rows[i]) == name) return name + "_" + std::to_string(info.param.index);
    }
    return name;
}

void CheckRoundTrip(const Row& row, const Store& store)
{
    test_support::TempDir dir;
    const std::string path = dir.file("sections.ini");
    CIniFile ini;
    if (!SaveTestValue(row, store, path, &ini)) return;
    const Value test = TestValueOf(row);
    EXPECT_EQ(ExpectedText(row, test), ini.ReadString(row.section, row.key, ""))
        << "[" << row.section << "] " << row.key << " written in the wrong form";
    SetField(row, OtherValueOf(row, test));
    store.load(path.c_str(), row.flags);
    ExpectField(row, ExpectedLoaded(row, test), "round trip");
}

void CheckMissingKey(const Row& row, const Store& store)
{
    test_support::TempDir dir;
    const std::string path = dir.file("sections.ini");
    CIniFile ini;
    if (!SaveTestValue(row, store, path, &ini)) return;
    ini.DeleteKey(row.section, row.key);
    const Value other = OtherValueOf(row, TestValueOf(row));
    LoadAndExpect(row, store, path, ini, other, ReadDefaultResult(row, other), "key missing");
}

void CheckUnparsable(const Row& row, const Store& store)
{
    test_support::TempDir dir;
    const std::string path = dir.file("sections.ini");
    CIniFile ini;
    if (!SaveTestValue(row, store, path, &ini)) return;
    const Value other = OtherValueOf(row, TestValueOf(row));

    if (IsText(row.field)) {
        const std::string longText = PatternText(MaxTextLength(row) + 9);
        ini.WriteString(row.section, row.key, longText);
        LoadAndExpect(row, store, path, ini, other, Normalised(row, Use(longText.c_str())),
                      "text longer than the field");
        return;
    }
    ini.WriteString(row.section, row.key, kNoNumber);
    const Value expected = row.form.kind == FormKind::BitList ? Normalised(row, Use(0.0))
                                                              : ReadDefaultResult(row, other);
    LoadAndExpect(row, store, path, ini, other, expected, "value that is no number");

    if (row.form.kind == FormKind::Flag) {
        for (const char* number : {"5", "-3"}) {
            ini.WriteString(row.section, row.key, number);
            LoadAndExpect(row, store, path, ini, Use(0.0), Use(1.0), "flag of another number");
        }
    }
}

void CheckRow(const SectionTable& table, const Row& row)
{
    const auto [bytes, size] = Storage(row.field);
    std::vector<char> saved(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
    const auto run = [&](unsigned check, void (*body)(const Row&, const Store&), const char* name) {
        if ((row.checks & check) == 0) return;
        SCOPED_TRACE(name);
        if (table.reset != nullptr) table.reset();
        body(row, table.store);
    };
    run(kRoundTrip, CheckRoundTrip, "round trip");
    run(kMissingKey, CheckMissingKey, "missing key");
    run(kUnparsable, CheckUnparsable, "unparsable text");
    std::memcpy(bytes, saved.data(), size);
}

}  // namespace section_harness

TEST_P(SectionKeyTest, ValueFormAndReadDefault)
{
    const section_harness::RowParam& p = GetParam();
    section_harness::CheckRow(*p.table, p.table->rows[p.index]);
}

// A test program that links the harness but has no table yet is no failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SectionKeyTest);
