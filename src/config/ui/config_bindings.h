// The configuration dialog's binding tables: one row per control, naming the control, the field
// it shows, how the field is shown and how the control's text goes back into the field. The copy
// procedures walk a tab's table in order; rows with a rule of their own carry it as lambdas.
// Also the small helpers every tab shares: number formats (always with '.'), colours as the
// records keep them (0x00BBGGRR), the light-red mark of a corrected field.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "config/analyser_settings.h"
#include "config/color_df_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"

// What the dialog edits while it copies: the analyser, its channel, the FFT parameter set of
// that channel and the display section.
struct T_CfgDlgScope {
    int Analyser = 0;
    int Channel = 0;
    int ParamSet = 0;
    int Section = 0;
    T_AnalyserConfig& Ana() const { return UConfig.Analyser[Analyser]; }
    T_AnalyserChannelConfig& Set() const { return Ana().Channel[ParamSet]; }
    T_DisplayConfig& Disp() const { return UConfig.Display[Analyser]; }
    T_DisplayChannelConfig& Sect() const { return Disp().Section[Section]; }
};

// Field accessors: a row reads and writes its field through one of these.
using T_IntField = int32_t& (*)(const T_CfgDlgScope&);
using T_DoubleField = double& (*)(const T_CfgDlgScope&);
using T_FloatField = float& (*)(const T_CfgDlgScope&);
struct T_TextField {
    char* (*Buffer)(const T_CfgDlgScope&);
    int MaxLength;  // characters kept on store
};

template <auto Member>
auto& DispField(const T_CfgDlgScope& s) { return s.Disp().*Member; }
template <auto Member>
auto& SectField(const T_CfgDlgScope& s) { return s.Sect().*Member; }
template <auto Member>
auto& AnaField(const T_CfgDlgScope& s) { return s.Ana().*Member; }
template <auto Member>
auto& SetField(const T_CfgDlgScope& s) { return s.Set().*Member; }
template <auto Member>
auto& RdfField(const T_CfgDlgScope&) { return ColorDFConfig.*Member; }
template <auto Member>
auto& UField(const T_CfgDlgScope&) { return UConfig.*Member; }

// How a numeric edit's text becomes a number.
enum class T_CfgReader {
    Interpreter,   // the interpreter, caller kind 8 (units and SI suffixes), default as given
    Interpreter6,  // the interpreter, caller kind 6
    Number,        // a plain number; the default when empty or no number
};

// One row of a tab's table.
struct T_CfgBinding {
    const char* Control;
    std::function<void(QWidget* form, const T_CfgDlgScope&)> Show;
    std::function<void(QWidget* form, const T_CfgDlgScope&)> Store;  // empty: apply leaves it
};
using T_CfgBindingTable = std::vector<T_CfgBinding>;

// Rows.
T_CfgBinding CfgCheck(const char* control, T_IntField field);                 // value not 0 / 1 or 0
T_CfgBinding CfgCheckBit(const char* control, T_IntField field, int32_t mask, bool inverted = false);
T_CfgBinding CfgComboIndex(const char* control, T_IntField field, int items);  // value mod items / index
T_CfgBinding CfgEditInt(const char* control, T_IntField field, int32_t def);   // decimal / integer
// A double shown in the pattern (see CfgFormatFloat) and read back by the reader; the default
// is the stored value when useStoredAsDefault, else def.
T_CfgBinding CfgEditDouble(const char* control, T_DoubleField field, const char* pattern, T_CfgReader reader,
                           double def, bool useStoredAsDefault = false);
T_CfgBinding CfgEditFloat(const char* control, T_FloatField field, const char* pattern, T_CfgReader reader,
                          double def);
T_CfgBinding CfgEditText(const char* control, T_TextField field);
// A colour panel (a colour button) showing the field's colour; apply stores the face colour.
T_CfgBinding CfgColourPanel(const char* control, T_IntField field);

void CfgShowTable(QWidget* form, const T_CfgBindingTable& table, const T_CfgDlgScope& scope);
void CfgStoreTable(QWidget* form, const T_CfgBindingTable& table, const T_CfgDlgScope& scope);

// Number formats: "%lg", or a pattern of '#' and '0' digits with an optional '.' part
// ("##0.0#####": at least one decimal, at most six); always '.' as decimal separator.
QString CfgFormatFloat(double value, const char* pattern);
// A numeric edit text read as the reader says.
double CfgReadNumber(const QString& text, T_CfgReader reader, double def);
// A decimal integer, or def when the text is no integer.
int32_t CfgReadInt(const QString& text, int32_t def, bool* ok = nullptr);
// Copies text into a record's buffer, at most maxLength characters and terminated.
void CfgCopyText(char* buffer, const QString& text, int maxLength);

// Colours: the records' 0x00BBGGRR and back.
QColor CfgToQColor(int32_t color);
int32_t CfgFromQColor(const QColor& color);
// The light red of a missing, invalid or corrected value, and the other marks.
constexpr int32_t CFGDLG_LIGHT_RED = 0xBFBFFF;
constexpr int32_t CFGDLG_YELLOW = 0x80FFFF;
constexpr int32_t CFGDLG_SILVER = 0xC0C0C0;
// Sets (colour >= 0) or removes (-1) a control's background mark.
void CfgMarkBackground(QWidget* control, int32_t color);
// The background colour a control is marked with, or -1.
int32_t CfgMarkOf(const QWidget* control);
