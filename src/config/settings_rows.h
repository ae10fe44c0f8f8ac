// The rows of the settings sections. One row binds a key of a section to a field and says how
// the value is written, what a missing or unreadable key leaves in the field, the field's
// built-in default and, where scripts reach the field, its name for them ("cfg.FFTSize").
// Generic code (settings_rows.cpp) walks the rows to load, save and set the defaults; the
// script's settings table (config/settings_table.h) is made of the rows that have a name.
// What a section does beyond its rows (legacy keys, computed keys and defaults, corrections
// after loading, keys written only under a condition) is code of the section's own, hooked
// into its rows beside them.
//
// Rows are made with the constexpr helpers of cfg_rows, which take the field itself: a key can
// only be bound to a field of the form's type, a text's length is checked against its buffer,
// a default must be of the form's kind and a script's name fits its table, all when the
// program is compiled.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "config/config_store.h"
#include "platform/ini_file.h"

// How a row's value is kept in its field and written in the file.
enum class T_CFG_Form : uint8_t {
    Step,             // nothing the generic code reads or writes: the row's Load and Save do
                      // it (a step of the section's code, with or without a key)
    Integer,          // int32_t, decimal
    Double,           // double, "%.12lg"
    DoublePrecise,    // double, "%.16lg"
    WholeSeconds,     // double, written as whole seconds (saturated), read with its fraction
    Float,            // float, written and read as a double ("%.12lg")
    Flag,             // uint8_t, written 0 or 1; any other number reads as 1
    Text,             // char[], at most Length characters kept
    FileName,         // as Text, with '\' separators read as '/'
    SlashedFileName,  // as FileName, and written with '/' separators too
    WindowPosition,   // T_WindowPosition: the keys Left, Top, Width, Height, Visible, FormStyle
};

// Row flags.
constexpr uint16_t CFG_ROW_READ_CONSTANT = 0x01;    // a missing key reads as ReadDefaultValue
                                                    // (else the field keeps its value)
constexpr uint16_t CFG_ROW_HAS_DEFAULT = 0x02;      // DefaultValue is the built-in default
constexpr uint16_t CFG_ROW_SAVE_ONLY = 0x04;        // written for other readers, never read
constexpr uint16_t CFG_ROW_KEEP_WHEN_EMPTY = 0x08;  // an empty text keeps the field's text
constexpr uint16_t CFG_ROW_DELETE_UNSAVED = 0x10;   // a key SaveWhen refuses leaves the file
constexpr uint16_t CFG_ROW_SCRIPT_UNUSABLE = 0x20;  // the script knows the name but may
                                                    // neither read nor write it

// A key: the name, followed by Number when it is 0 or more ("Gain" 3 = "Gain3").
struct T_CFG_Key {
    const char* Name = nullptr;  // null: the row has no key (a step, or a field that only
                                 // has a default or a script name)
    int32_t Number = -1;
    constexpr T_CFG_Key() = default;
    constexpr T_CFG_Key(const char* name, int32_t number = -1) : Name(name), Number(number) {}
};

// A constant of a row: a number (integers are kept exactly) or a text.
struct T_CFG_Constant {
    double Number = 0.0;
    const char* Text = nullptr;
};

// The limits of a number. A value read from a file is clamped into them, so that no code
// that derives sizes, indices or loop counts from a setting sees a value it cannot use.
struct T_CFG_Range {
    double Min = 0.0;
    double Max = 0.0;
    bool Set = false;
};

struct T_CFG_SettingRow;
using T_CFG_RowLoader = void (*)(const CIniFile& ini, const char* section,
                                 const T_CFG_SettingRow& row);
using T_CFG_RowSaver = void (*)(CIniFile& ini, const char* section, const T_CFG_SettingRow& row);
using T_CFG_RowTest = bool (*)(const T_CFG_SettingRow& row);

void CFG_RowMisuse(const char* why);  // not constexpr: a misused helper fails to compile

struct T_CFG_SettingRow {
    T_CFG_Key Key;
    T_CFG_Form Form = T_CFG_Form::Step;
    uint16_t Flags = 0;
    int32_t Length = 0;     // text forms: the most characters kept
    void* Field = nullptr;  // the value; for a step, the record its code works on
    int32_t Index = 0;      // for a section's own code: which element or instance
    T_CFG_Constant ReadDefaultValue;
    T_CFG_Constant DefaultValue;
    T_CFG_Range Range;
    const char* ScriptName = nullptr;  // the name after "cfg.", or null
    int32_t ScriptCount = 0;  // elements the script reaches from this row on; 0 = one value
    T_CFG_RowLoader Load = nullptr;    // replaces the form's reading
    T_CFG_RowSaver Save = nullptr;     // replaces the form's writing
    T_CFG_RowTest When = nullptr;      // read and written only when it gives true
    T_CFG_RowTest SaveWhen = nullptr;  // written only when it gives true

    constexpr bool IsNumber() const
    {
        return Form == T_CFG_Form::Integer || Form == T_CFG_Form::Double ||
               Form == T_CFG_Form::DoublePrecise || Form == T_CFG_Form::WholeSeconds ||
               Form == T_CFG_Form::Float || Form == T_CFG_Form::Flag;
    }
    constexpr bool IsInteger() const
    {
        return Form == T_CFG_Form::Integer || Form == T_CFG_Form::Flag;
    }
    constexpr bool IsText() const
    {
        return Form == T_CFG_Form::Text || Form == T_CFG_Form::FileName ||
               Form == T_CFG_Form::SlashedFileName;
    }

    // The built-in default that the defaults code gives the field.
    constexpr T_CFG_SettingRow Default(int32_t value) const
    {
        return WithNumber(value, true, CFG_ROW_HAS_DEFAULT);
    }
    constexpr T_CFG_SettingRow Default(double value) const
    {
        return WithNumber(value, false, CFG_ROW_HAS_DEFAULT);
    }
    constexpr T_CFG_SettingRow Default(const char* text) const
    {
        return WithText(text, CFG_ROW_HAS_DEFAULT);
    }
    // What a missing or unreadable key gives (without one, the field keeps its value).
    constexpr T_CFG_SettingRow ReadDefault(int32_t value) const
    {
        return WithNumber(value, true, CFG_ROW_READ_CONSTANT);
    }
    constexpr T_CFG_SettingRow ReadDefault(double value) const
    {
        return WithNumber(value, false, CFG_ROW_READ_CONSTANT);
    }
    constexpr T_CFG_SettingRow ReadDefault(const char* text) const
    {
        return WithText(text, CFG_ROW_READ_CONSTANT);
    }

    // The script's name of the field: at most 15 characters. Rows made for every instance of
    // a record name the field of the instance the script reaches (reached) only.
    template <std::size_t N>
    constexpr T_CFG_SettingRow Script(const char (&name)[N], bool reached = true) const
    {
        static_assert(N >= 2 && N <= 16, "a script's name has 1 to 15 characters");
        if (!(Form == T_CFG_Form::Integer || Form == T_CFG_Form::Double ||
              Form == T_CFG_Form::DoublePrecise || Form == T_CFG_Form::WholeSeconds ||
              IsText())) {
            CFG_RowMisuse("the script reaches integers, doubles and texts only");
        }
        T_CFG_SettingRow row = *this;
        if (reached) row.ScriptName = name;
        return row;
    }
    // The name of count elements from this row's field on (the field is an array's first).
    template <std::size_t N>
    constexpr T_CFG_SettingRow ScriptArray(const char (&name)[N], int32_t count,
                                           bool reached = true) const
    {
        if (IsText()) CFG_RowMisuse("the script reaches no arrays of texts");
        T_CFG_SettingRow row = Script(name, reached);
        if (reached) row.ScriptCount = count;
        return row;
    }
    // A name the script knows but can neither read nor write.
    template <std::size_t N>
    constexpr T_CFG_SettingRow ScriptUnusable(const char (&name)[N]) const
    {
        T_CFG_SettingRow row = Script(name);
        row.Flags |= CFG_ROW_SCRIPT_UNUSABLE;
        return row;
    }

    // The limits of the value (integers: whole numbers within the 32-bit range).
    constexpr T_CFG_SettingRow Limits(double min, double max) const
    {
        if (!IsNumber()) CFG_RowMisuse("limits for a row that is no number");
        if (!(min <= max)) CFG_RowMisuse("limits whose minimum lies above their maximum");
        if (IsInteger() && (min != static_cast<double>(static_cast<int64_t>(min)) ||
                            max != static_cast<double>(static_cast<int64_t>(max)) ||
                            min < -2147483648.0 || max > 2147483647.0)) {
            CFG_RowMisuse("limits of an integer row must be 32-bit integers");
        }
        T_CFG_SettingRow row = *this;
        row.Range = T_CFG_Range{min, max, true};
        return row;
    }
    constexpr T_CFG_SettingRow Limits(const T_CFG_Range& range) const
    {
        return Limits(range.Min, range.Max);
    }

    constexpr T_CFG_SettingRow SaveOnly() const { return WithFlags(CFG_ROW_SAVE_ONLY); }
    constexpr T_CFG_SettingRow KeepWhenEmpty() const
    {
        if (!IsText()) CFG_RowMisuse("only texts can be kept when empty");
        return WithFlags(CFG_ROW_KEEP_WHEN_EMPTY);
    }
    constexpr T_CFG_SettingRow At(int32_t index) const
    {
        T_CFG_SettingRow row = *this;
        row.Index = index;
        return row;
    }
    constexpr T_CFG_SettingRow LoadWith(T_CFG_RowLoader load) const
    {
        T_CFG_SettingRow row = *this;
        row.Load = load;
        return row;
    }
    constexpr T_CFG_SettingRow SaveWith(T_CFG_RowSaver save) const
    {
        T_CFG_SettingRow row = *this;
        row.Save = save;
        return row;
    }
    constexpr T_CFG_SettingRow OnlyWhen(T_CFG_RowTest test) const
    {
        T_CFG_SettingRow row = *this;
        row.When = test;
        return row;
    }
    // Written only when the test gives true; otherwise the key is left as the file has it, or
    // removed (deleteOtherwise), so that an old value cannot come back on the next load.
    constexpr T_CFG_SettingRow SavedWhen(T_CFG_RowTest test, bool deleteOtherwise) const
    {
        T_CFG_SettingRow row = deleteOtherwise ? WithFlags(CFG_ROW_DELETE_UNSAVED) : *this;
        row.SaveWhen = test;
        return row;
    }

private:
    constexpr T_CFG_SettingRow WithFlags(uint16_t flags) const
    {
        T_CFG_SettingRow row = *this;
        row.Flags |= flags;
        return row;
    }
    constexpr T_CFG_SettingRow WithNumber(double value, bool integer, uint16_t flag) const
    {
        if (!IsNumber()) CFG_RowMisuse("a number for a row that is no number");
        if (IsInteger() && !integer) CFG_RowMisuse("a double for an integer row");
        if (!IsInteger() && integer) CFG_RowMisuse("an integer for a double row: write 1.0");
        T_CFG_SettingRow row = WithFlags(flag);
        (flag == CFG_ROW_HAS_DEFAULT ? row.DefaultValue : row.ReadDefaultValue).Number = value;
        return row;
    }
    constexpr T_CFG_SettingRow WithText(const char* text, uint16_t flag) const
    {
        if (!IsText()) CFG_RowMisuse("a text for a row that is no text");
        T_CFG_SettingRow row = WithFlags(flag);
        (flag == CFG_ROW_HAS_DEFAULT ? row.DefaultValue : row.ReadDefaultValue).Text = text;
        return row;
    }
};

// A section of a file and its rows; Number is appended to the name when it is 0 or more
// ("DISPLAY" 2 = [DISPLAY2]).
struct T_CFG_Section {
    const char* Name = nullptr;
    int32_t Number = -1;
    std::span<const T_CFG_SettingRow> Rows;
};

using T_CFG_SectionList = std::span<const T_CFG_Section>;

std::string CFG_KeyName(const T_CFG_Key& key);
std::string CFG_SectionName(const T_CFG_Section& section);

// Loading and saving a row as its form says, without its own Load or Save and conditions;
// for a section's code that does something around the plain reading or writing. The second
// reader takes readDefault for a missing or unreadable key (a read default known only while
// loading).
void CFG_ReadRowValue(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row);
void CFG_ReadRowValue(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row,
                      const T_CFG_Constant& readDefault);
void CFG_WriteRowValue(CIniFile& ini, const char* section, const T_CFG_SettingRow& row);

// A test for SavedWhen: the field's value differs from the row's constant read default, so
// that the key is needed (numbers only).
bool CFG_DiffersFromReadDefault(const T_CFG_SettingRow& row);

// x clamped into the range (unchanged without one; a NaN becomes the minimum).
double CFG_ClampNumber(const T_CFG_Range& range, double x);

// The values of the section being loaded that lay out of their ranges: the row readers
// report each clamped value here, and CFG_LoadRows writes one debug-log line per section
// that had any. Outside such a load a clamped value is logged on its own.
void CFG_ReportClampedValue(const char* section, const char* key, const std::string& value);
// How many values loading has clamped since the program started.
int64_t CFG_ClampedValueCount();

// Loading and saving rows with everything they say, in their order.
void CFG_LoadRow(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row);
void CFG_SaveRow(CIniFile& ini, const char* section, const T_CFG_SettingRow& row);
void CFG_LoadRows(const CIniFile& ini, const char* section, std::span<const T_CFG_SettingRow> rows);
void CFG_SaveRows(CIniFile& ini, const char* section, std::span<const T_CFG_SettingRow> rows);
void CFG_LoadSections(const CIniFile& ini, T_CFG_SectionList sections);
void CFG_SaveSections(CIniFile& ini, T_CFG_SectionList sections);

// Gives the fields of the rows that have a built-in default that default.
void CFG_SetRowDefaults(std::span<const T_CFG_SettingRow> rows);
void CFG_SetSectionDefaults(T_CFG_SectionList sections);

// The helpers that make rows.
namespace cfg_rows {

constexpr T_CFG_Key NoKey{};

// "Name" followed by number ("Gain" 0 = "Gain0").
constexpr T_CFG_Key Key(const char* name, int32_t number)
{
    return T_CFG_Key(name, number);
}

// Channel 0's key is the bare name, the others carry channel + 1 ("NullDirection",
// "NullDirection2", ..).
constexpr T_CFG_Key ChannelKey(const char* name, int32_t channel)
{
    return T_CFG_Key(name, channel > 0 ? channel + 1 : -1);
}

constexpr T_CFG_SettingRow Value(T_CFG_Key key, T_CFG_Form form, void* field, int32_t length = 0)
{
    T_CFG_SettingRow row;
    row.Key = key;
    row.Form = form;
    row.Field = field;
    row.Length = length;
    return row;
}

constexpr T_CFG_SettingRow Int(T_CFG_Key key, int32_t& field)
{
    return Value(key, T_CFG_Form::Integer, &field);
}
constexpr T_CFG_SettingRow Double(T_CFG_Key key, double& field)
{
    return Value(key, T_CFG_Form::Double, &field);
}
constexpr T_CFG_SettingRow DoublePrecise(T_CFG_Key key, double& field)
{
    return Value(key, T_CFG_Form::DoublePrecise, &field);
}
constexpr T_CFG_SettingRow WholeSeconds(T_CFG_Key key, double& field)
{
    return Value(key, T_CFG_Form::WholeSeconds, &field);
}
constexpr T_CFG_SettingRow Float(T_CFG_Key key, float& field)
{
    return Value(key, T_CFG_Form::Float, &field);
}
constexpr T_CFG_SettingRow Flag(T_CFG_Key key, uint8_t& field)
{
    return Value(key, T_CFG_Form::Flag, &field);
}
constexpr T_CFG_SettingRow Window(T_WindowPosition& field)
{
    return Value(NoKey, T_CFG_Form::WindowPosition, &field);
}

// Texts keep at most Length characters (the field's size less the terminator when Length is
// not given).
template <int32_t Length = 0, std::size_t M>
constexpr T_CFG_SettingRow TextOf(T_CFG_Form form, T_CFG_Key key, char (&field)[M])
{
    static_assert(Length >= 0 && static_cast<std::size_t>(Length) < M,
                  "a text's length must leave room for the terminator");
    return Value(key, form, field, Length > 0 ? Length : static_cast<int32_t>(M - 1));
}
template <int32_t Length = 0, std::size_t M>
constexpr T_CFG_SettingRow Text(T_CFG_Key key, char (&field)[M])
{
    return TextOf<Length>(T_CFG_Form::Text, key, field);
}
template <int32_t Length = 0, std::size_t M>
constexpr T_CFG_SettingRow FileName(T_CFG_Key key, char (&field)[M])
{
    return TextOf<Length>(T_CFG_Form::FileName, key, field);
}
template <int32_t Length = 0, std::size_t M>
constexpr T_CFG_SettingRow SlashedFileName(T_CFG_Key key, char (&field)[M])
{
    return TextOf<Length>(T_CFG_Form::SlashedFileName, key, field);
}

namespace detail {

template <typename F>
struct StepLoad;
template <typename R>
struct StepLoad<void (*)(const CIniFile&, const char*, R&)> {
    using Record = R;
    template <auto Fn>
    static void Call(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
    {
        Fn(ini, section, *static_cast<R*>(row.Field));
    }
};
template <typename R>
struct StepLoad<void (*)(const CIniFile&, const char*, R&, int32_t)> {
    using Record = R;
    template <auto Fn>
    static void Call(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
    {
        Fn(ini, section, *static_cast<R*>(row.Field), row.Index);
    }
};

template <typename F>
struct StepSave;
template <typename R>
struct StepSave<void (*)(CIniFile&, const char*, const R&)> {
    using Record = R;
    template <auto Fn>
    static void Call(CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
    {
        Fn(ini, section, *static_cast<const R*>(row.Field));
    }
};
template <typename R>
struct StepSave<void (*)(CIniFile&, const char*, const R&, int32_t)> {
    using Record = R;
    template <auto Fn>
    static void Call(CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
    {
        Fn(ini, section, *static_cast<const R*>(row.Field), row.Index);
    }
};

}  // namespace detail

// A step of a section's own code at its place among the rows: LoadFn(ini, section, record
// [, index]) while loading, SaveFn(ini, section, record [, index]) while saving; either may be
// nullptr.
template <auto LoadFn, auto SaveFn, typename R>
constexpr T_CFG_SettingRow Step(R& record, int32_t index = 0)
{
    T_CFG_SettingRow row;
    row.Field = &record;
    row.Index = index;
    if constexpr (!std::is_null_pointer_v<decltype(LoadFn)>) {
        using L = detail::StepLoad<decltype(LoadFn)>;
        static_assert(std::is_same_v<typename L::Record, R>, "the step loads another record");
        row.Load = &L::template Call<LoadFn>;
    }
    if constexpr (!std::is_null_pointer_v<decltype(SaveFn)>) {
        using S = detail::StepSave<decltype(SaveFn)>;
        static_assert(std::is_same_v<typename S::Record, R>, "the step saves another record");
        row.Save = &S::template Call<SaveFn>;
    }
    return row;
}

// The rows as an array.
template <typename... R>
constexpr std::array<T_CFG_SettingRow, sizeof...(R)> Rows(const R&... rows)
{
    return {rows...};
}

// The arrays one after the other.
template <std::size_t... N>
constexpr auto Join(const std::array<T_CFG_SettingRow, N>&... parts)
{
    std::array<T_CFG_SettingRow, (N + ... + 0)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += parts.size()), ...);
    return all;
}

// The rows fn(0), fn(1), .. fn(N - 1) one after the other; fn gives a row or an array of rows.
template <int N, typename Fn>
constexpr auto Repeat(Fn fn)
{
    using Part = decltype(fn(0));
    if constexpr (std::is_same_v<Part, T_CFG_SettingRow>) {
        std::array<T_CFG_SettingRow, N> all{};
        for (int i = 0; i < N; ++i) all[i] = fn(i);
        return all;
    } else {
        constexpr std::size_t K = std::tuple_size_v<Part>;
        std::array<T_CFG_SettingRow, N * K> all{};
        for (int i = 0; i < N; ++i) {
            const Part part = fn(i);
            for (std::size_t k = 0; k < K; ++k) all[i * K + k] = part[k];
        }
        return all;
    }
}

// Texts made when the program is compiled, such as the read defaults "Col0" .. "Col39".
template <std::size_t Size>
struct Name {
    char Text[Size];
};

// prefix followed by first, first + 1, .. (N texts; Size bytes hold the longest).
template <int N, std::size_t Size>
constexpr std::array<Name<Size>, N> NumberedNames(const char* prefix, int first)
{
    std::array<Name<Size>, N> names{};
    for (int i = 0; i < N; ++i) {
        std::size_t at = 0;
        for (const char* p = prefix; *p != '\0'; ++p) names[i].Text[at++] = *p;
        char digits[12]{};
        int count = 0;
        for (int n = first + i; count == 0 || n > 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
        while (count > 0) names[i].Text[at++] = digits[--count];
        if (at >= Size) CFG_RowMisuse("a numbered name longer than its room");
    }
    return names;
}

// The instances fn(0), fn(1), .. fn(N - 1) of a record's rows.
template <int N, typename Fn>
constexpr auto Instances(Fn fn)
{
    std::array<decltype(fn(0)), N> all{};
    for (int i = 0; i < N; ++i) all[i] = fn(i);
    return all;
}

// One section per instance, the instance's number made by keyOf from its index.
template <std::size_t N, std::size_t K>
constexpr std::array<T_CFG_Section, N> NumberedSections(
    const char* name, const std::array<std::array<T_CFG_SettingRow, K>, N>& instances,
    T_CFG_Key (*keyOf)(const char*, int32_t))
{
    std::array<T_CFG_Section, N> sections{};
    for (std::size_t i = 0; i < N; ++i) {
        sections[i] = T_CFG_Section{name, keyOf(name, static_cast<int32_t>(i)).Number, instances[i]};
    }
    return sections;
}

// [name0], [name1], ..
template <std::size_t N, std::size_t K>
constexpr std::array<T_CFG_Section, N> IndexedSections(
    const char* name, const std::array<std::array<T_CFG_SettingRow, K>, N>& instances)
{
    return NumberedSections(name, instances, Key);
}

// [name], [name2], [name3], ..
template <std::size_t N, std::size_t K>
constexpr std::array<T_CFG_Section, N> ChannelSections(
    const char* name, const std::array<std::array<T_CFG_SettingRow, K>, N>& instances)
{
    return NumberedSections(name, instances, ChannelKey);
}

}  // namespace cfg_rows
