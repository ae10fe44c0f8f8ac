// Table-driven tests of configuration sections.
//
// A section is described once, as a table of rows: section, key, the record field (a pointer,
// or Text(field) for a fixed text buffer), the value form, the read default (Current() = the
// field's value before loading, Constant(x) = a named constant), the load/save flags, and
// optionally the value to save (`test`), the value the field holds while a file is loaded
// (`other`) and which checks apply. For every row the parameterised test SectionKeyTest checks,
// on a real file in a temporary folder:
//   round trip   a non-default value is saved in the row's text form (the file's text is
//                compared) and loads back into the field;
//   missing key  with the key deleted from the file, loading leaves the field's current value
//                or sets the constant;
//   unparsable   a value that is no number loads as the read default (a bit list as no bits);
//                for strings a text longer than the form's maximum loads cut to it, and for
//                one-byte flags any other number loads as 1.
// Adding a section takes only a table and one line (with `using namespace section_harness;`):
//
//   const section_harness::SectionTable kMemory{{
//       {"MEMORY", "PeriodicallySave", &MConfig.PeriodicallySave, Integer(), Current(), 1},
//       {"MEMORY", "SpectrumBufferFileName", Text(MConfig.SpectrumBufferFileName),
//        String(255), Current(), 1},
//   }};
//   SECTION_HARNESS_TABLE(Memory, kMemory);
//
// Rows go through CFG_SaveConfig and CFG_LoadConfig unless the table names another Store. A
// table may name a reset function that runs before each row; the row's field is restored
// after it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace section_harness {

// A fixed text field of a record and its size in bytes (terminator included).
struct TextField {
    char* text;
    int32_t size;
};
template <size_t N>
TextField Text(char (&field)[N])
{
    return TextField{field, static_cast<int32_t>(N)};
}

using FieldRef =
    std::variant<int32_t*, uint32_t*, int16_t*, uint8_t*, int8_t*, float*, double*, TextField>;

enum class FormKind {
    Integer,   // decimal
    Flag,      // written 0 or 1; any other number reads back as 1
    Colour,    // Windows colour value as a decimal integer
    Double12,  // "%.12lg"
    Double16,  // "%.16lg"
    String,    // the text, at most maxLength characters
    BitList,   // "1,2,5": bit i as the number i + 1
    Scaled,    // a double written as field x factor with `precision` digits (Hz as MHz: 1e-6)
};

struct ValueForm {
    FormKind kind;
    int32_t maxLength = 0;
    double factor = 1.0;
    int precision = 12;
};

inline ValueForm Integer() { return {FormKind::Integer}; }
inline ValueForm Flag() { return {FormKind::Flag}; }
inline ValueForm Colour() { return {FormKind::Colour}; }
inline ValueForm Double12() { return {FormKind::Double12}; }
inline ValueForm Double16() { return {FormKind::Double16}; }
inline ValueForm String(int32_t maxLength) { return {FormKind::String, maxLength}; }
inline ValueForm BitList() { return {FormKind::BitList}; }
inline ValueForm Scaled(double factor, int precision = 12)
{
    return {FormKind::Scaled, 0, factor, precision};
}

// A number (in the field's own unit; a bit list as its mask) or a text.
struct Value {
    bool set = false;
    double number = 0;
    std::string text;
};
// Any arithmetic type, so that Use(0) and Constant(0) mean the number, not a null text.
template <typename T>
    requires std::is_arithmetic_v<T>
Value Use(T number)
{
    return Value{true, static_cast<double>(number), {}};
}
inline Value Use(const char* text) { return Value{true, 0, text}; }

struct ReadDefault {
    bool current = true;
    Value constant;
};
inline ReadDefault Current() { return {}; }
template <typename T>
    requires std::is_arithmetic_v<T>
ReadDefault Constant(T number)
{
    return ReadDefault{false, Use(number)};
}
inline ReadDefault Constant(const char* text) { return ReadDefault{false, Use(text)}; }

enum Check : unsigned {
    kRoundTrip = 1,
    kMissingKey = 2,
    kUnparsable = 4,
    kAllChecks = kRoundTrip | kMissingKey | kUnparsable,
};

struct Row {
    const char* section;
    const char* key;
    FieldRef field;
    ValueForm form;
    ReadDefault readDefault;
    uint8_t flags;
    Value test = {};   // saved and loaded back; chosen from the form when not set
    Value other = {};  // held by the field while a file loads; chosen when not set
    unsigned checks = kAllChecks;
};

// How rows reach a file and come back.
struct Store {
    int (*save)(const char* path, uint8_t flags);
    void (*load)(const char* path, uint8_t flags);
};
Store ConfigStore();  // CFG_SaveConfig and CFG_LoadConfig

struct SectionTable {
    std::vector<Row> rows;
    void (*reset)() = nullptr;
    Store store = ConfigStore();
};

struct RowParam {
    const SectionTable* table;
    size_t index;
};
std::vector<RowParam> RowsOf(const SectionTable& table);
std::string RowName(const testing::TestParamInfo<RowParam>& info);
// Shown by the test runner in place of the parameter's bytes: "[SECTION] Key".
inline void PrintTo(const RowParam& param, std::ostream* os)
{
    const Row& row = param.table->rows[param.index];
    *os << '[' << row.section << "] " << row.key;
}

// The checks one by one (the parameterised test runs those the row selects).
void CheckRoundTrip(const Row& row, const Store& store);
void CheckMissingKey(const Row& row, const Store& store);
void CheckUnparsable(const Row& row, const Store& store);
// The reset, the row's checks, and the field restored afterwards.
void CheckRow(const SectionTable& table, const Row& row);

}  // namespace section_harness

class SectionKeyTest : public testing::TestWithParam<section_harness::RowParam> {};

#define SECTION_HARNESS_TABLE(name, table)                                                   \
    INSTANTIATE_TEST_SUITE_P(name, SectionKeyTest,                                           \
                             ::testing::ValuesIn(::section_harness::RowsOf(table)),          \
                             ::section_harness::RowName)
