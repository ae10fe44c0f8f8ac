// The configuration dialog's binding rows and shared helpers.
#include "config/ui/config_bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

#include "config/config_store.h"
#include "script/interpreter_context.h"
#include "util/graphics_text.h"
#include "util/ui/color_button.h"

namespace {

// Looks the control up by object name through the whole child tree of the form. The result is null
// when no child has both that name and type T, so the rows below test it and skip a control the
// form lacks.
template <typename T>
T* Find(QWidget* form, const char* name)
{
    return form->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

// The count of decimals comes from the characters after the dot in the pattern: '0' is a decimal
// that stays, '#' one that is dropped when zero. With "0.0#", 2 is first written as "2.00" and
// then cut to "2.0", while 2.25 stays "2.25". A pattern without a dot rounds to a whole number.
QString CfgFormatFloat(double value, const char* pattern)
{
    // "%lg" as the C library writes it, but never with a locale's comma.
    if (std::strcmp(pattern, "%lg") == 0) return QString::number(value, 'g', 6);
    const char* dot = std::strchr(pattern, '.');
    int minDecimals = 0;
    int maxDecimals = 0;
    if (dot != nullptr) {
        for (const char* p = dot + 1; *p == '0' || *p == '#'; ++p) {
            ++maxDecimals;
            // A '0' makes every decimal up to its own place mandatory, including a '#' before it.
            if (*p == '0') minDecimals = maxDecimals;
        }
    }
    QString text = QString::number(value, 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        // Drop the optional decimals that are zero.
        int cut = static_cast<int>(text.size());
        // Index of the last character the trimming may not remove; with no mandatory decimals that
        // is the dot itself.
        const int keepUntil = static_cast<int>(text.indexOf('.')) + minDecimals;
        while (cut - 1 > keepUntil && text[cut - 1] == '0') --cut;
        // With "0.##", 2 has become "2." by now, so the bare dot goes too.
        if (minDecimals == 0 && cut - 1 == text.indexOf('.')) --cut;
        text.truncate(cut);
    }
    // A small negative value can round to zero and keep its sign: -0.001 with "0.##" goes from
    // "-0.00" to "-0".
    if (text == "-0") text = "0";
    return text;
}

// Blank text gives def without calling the interpreter. The Number reader leaves the switch and
// hands even empty text to CFG_StrToFloatDef along with def.
double CfgReadNumber(const QString& text, T_CfgReader reader, double def)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    switch (reader) {
    case T_CfgReader::Interpreter:
        return bytes.isEmpty() ? def : CLI_EvalNumericText(8, bytes.constData(), def);
    case T_CfgReader::Interpreter6:
        return bytes.isEmpty() ? def : CLI_EvalNumericText(6, bytes.constData(), def);
    case T_CfgReader::Number:
        break;
    }
    return CFG_StrToFloatDef(bytes.constData(), def);
}

// Accepts decimal digits with an optional sign and surrounding blanks. Anything else, including
// empty text or a number too large for int, returns def and sets ok to false; ok may be null.
int32_t CfgReadInt(const QString& text, int32_t def, bool* ok)
{
    bool good = false;
    const int value = text.trimmed().toInt(&good, 10);
    if (ok != nullptr) *ok = good;
    return good ? value : def;
}

// maxLength counts UTF-8 bytes, not characters, and leaves out the terminator, so the buffer needs
// room for maxLength + 1 bytes.
void CfgCopyText(char* buffer, const QString& text, int maxLength)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > maxLength) bytes.truncate(maxLength);
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    buffer[bytes.size()] = '\0';
}

QColor CfgToQColor(int32_t color)
{
    return TColorButton::ToQColor(color & 0xFFFFFF, QColor());
}

// Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF. Alpha is dropped.
int32_t CfgFromQColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// The colour is kept as a property beside the style sheet so that CfgMarkOf can read it back
// without parsing the style. A negative colour removes the mark and restores the default look.
void CfgMarkBackground(QWidget* control, int32_t color)
{
    if (control == nullptr) return;
    control->setProperty("cfgMark", color);
    if (color < 0) {
        control->setStyleSheet(QString());
    } else {
        control->setStyleSheet(QStringLiteral("background-color: %1;").arg(CfgToQColor(color).name()));
    }
}

// A null control and one that was never marked both give -1, which matches the negative "no mark"
// value of CfgMarkBackground.
int32_t CfgMarkOf(const QWidget* control)
{
    const QVariant mark = control != nullptr ? control->property("cfgMark") : QVariant();
    return mark.isValid() ? mark.toInt() : -1;
}

// The field accessor returns a reference, so the same callable serves for reading in Show and for
// writing in Store. The lambdas capture the control name as a pointer, not its characters, so the
// name must outlive the binding; a string literal does. This holds for the other row builders too.
T_CfgBinding CfgCheck(const char* control, T_IntField field)
{
    return {control,
            [control, field](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* c = Find<QCheckBox>(form, control)) c->setChecked(field(s) != 0);
            },
            [control, field](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* c = Find<QCheckBox>(form, control)) field(s) = c->isChecked() ? 1 : 0;
            }};
}

// With inverted set, a ticked box stands for cleared bits: field 6 with mask 4 shows as unticked.
// If the mask has several bits, one of them being set is enough to count as set.
T_CfgBinding CfgCheckBit(const char* control, T_IntField field, int32_t mask, bool inverted)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* c = Find<QCheckBox>(form, control)) c->setChecked(((field(s) & mask) != 0) != inverted);
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                auto* c = Find<QCheckBox>(form, control);
                if (c == nullptr) return;
                auto bits = static_cast<uint32_t>(field(s));
                // Works on an unsigned copy holding the whole field, which is then written back.
                CFG_SetOrClearBits(c->isChecked() != inverted, &bits, static_cast<uint32_t>(mask));
                field(s) = static_cast<int32_t>(bits);
            }};
}

// items must be positive, as it is the divisor that wraps the stored value into the list.
T_CfgBinding CfgComboIndex(const char* control, T_IntField field, int items)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                // The % operator keeps the sign of a negative value, hence the added items: with 3
                // items, -1 becomes 2 and 4 becomes 1.
                if (auto* c = Find<QComboBox>(form, control)) c->setCurrentIndex(((field(s) % items) + items) % items);
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                auto* c = Find<QComboBox>(form, control);
                // A combo box with no selection reports -1; the field then keeps its old value.
                if (c != nullptr && c->currentIndex() >= 0) field(s) = c->currentIndex();
            }};
}

// Text that is not a valid integer stores def, not the value the field had before.
T_CfgBinding CfgEditInt(const char* control, T_IntField field, int32_t def)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) e->setText(QString::number(field(s)));
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) field(s) = CfgReadInt(e->text(), def);
            }};
}

// With useStoredAsDefault, the fallback is the field's value at the time of storing, so blank
// input leaves the setting as it was; otherwise def replaces it.
T_CfgBinding CfgEditDouble(const char* control, T_DoubleField field, const char* pattern, T_CfgReader reader,
                           double def, bool useStoredAsDefault)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) e->setText(CfgFormatFloat(field(s), pattern));
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) {
                    field(s) = CfgReadNumber(e->text(), reader, useStoredAsDefault ? field(s) : def);
                }
            }};
}

// The text is read as a double and narrowed only on assignment. The fallback is the fixed def,
// with no option to keep the stored value.
T_CfgBinding CfgEditFloat(const char* control, T_FloatField field, const char* pattern, T_CfgReader reader, double def)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) e->setText(CfgFormatFloat(field(s), pattern));
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) {
                    field(s) = static_cast<float>(CfgReadNumber(e->text(), reader, def));
                }
            }};
}

// field.MaxLength is the byte limit passed to CfgCopyText, so the buffer behind the field must
// hold one byte more.
T_CfgBinding CfgEditText(const char* control, T_TextField field)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) e->setText(QString::fromUtf8(field.Buffer(s)));
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* e = Find<QLineEdit>(form, control)) CfgCopyText(field.Buffer(s), e->text(), field.MaxLength);
            }};
}

// The field's colour becomes the button's background, and the text colour is derived from it to
// stay readable. Only the background is stored back.
T_CfgBinding CfgColourPanel(const char* control, T_IntField field)
{
    return {control,
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* b = Find<TColorButton>(form, control)) {
                    b->SetBackColor(field(s) & 0xFFFFFF);
                    b->SetForeColor(static_cast<int32_t>(GRAF_ContrastTextColor(static_cast<uint32_t>(field(s)))));
                }
            },
            [=](QWidget* form, const T_CfgDlgScope& s) {
                if (auto* b = Find<TColorButton>(form, control)) field(s) = b->BackColor();
            }};
}

// A row may leave Show or Store empty to work in one direction only; the empty function is
// skipped, since calling it would throw.
void CfgShowTable(QWidget* form, const T_CfgBindingTable& table, const T_CfgDlgScope& scope)
{
    for (const T_CfgBinding& row : table) {
        if (row.Show) row.Show(form, scope);
    }
}

// Rows are stored in table order, so when two rows write the same field, the later one wins.
void CfgStoreTable(QWidget* form, const T_CfgBindingTable& table, const T_CfgDlgScope& scope)
{
    for (const T_CfgBinding& row : table) {
        if (row.Store) row.Store(form, scope);
    }
}
