// Small helpers that make the configuration dialog's controls with their object names,
// captions and hints, and lay them out in rows inside groups.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

#include "util/help_launcher.h"
#include "util/ui/color_button.h"

namespace cfgdlg {

// A "Help" button on one of the dialog's own (not the desktop's) file dialogs, opening the
// help topic of the step it serves. Call after DontUseNativeDialog is set.
inline void AddHelpButton(QFileDialog* dialog, int topic)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (buttons == nullptr) return;
    buttons->addButton(QDialogButtonBox::Help)->setObjectName(QStringLiteral("Btn_Help"));
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog, [topic] { HELP_ShowTopic(topic); });
}

template <typename T>
T* Named(T* widget, const char* name, const char* hint)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (hint != nullptr) widget->setToolTip(QString::fromUtf8(hint));
    return widget;
}

inline QCheckBox* Check(const char* name, const char* caption, const char* hint = nullptr)
{
    return Named(new QCheckBox(QString::fromUtf8(caption)), name, hint);
}
inline QLineEdit* Edit(const char* name, const char* hint = nullptr, int width = 70)
{
    auto* edit = Named(new QLineEdit, name, hint);
    if (width > 0) edit->setMaximumWidth(width);
    return edit;
}
inline QComboBox* Combo(const char* name, std::initializer_list<const char*> items, const char* hint = nullptr,
                        bool editable = false)
{
    auto* combo = Named(new QComboBox, name, hint);
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    combo->setEditable(editable);
    return combo;
}
inline QRadioButton* Radio(const char* name, const char* caption)
{
    return Named(new QRadioButton(QString::fromUtf8(caption)), name, nullptr);
}
inline QPushButton* Button(const char* name, const char* caption, const char* hint = nullptr)
{
    return Named(new QPushButton(QString::fromUtf8(caption)), name, hint);
}
inline TColorButton* Panel(const char* name, const char* caption, const char* hint = nullptr)
{
    auto* panel = Named(new TColorButton(QString::fromUtf8(caption)), name, hint);
    panel->setAutoDefault(false);
    return panel;
}
inline QLabel* Label(const char* text, const char* name = nullptr)
{
    auto* label = new QLabel(QString::fromUtf8(text));
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    return label;
}
// A label that acts when clicked (shown underlined in the link colour).
inline QLabel* Link(const char* name, const char* caption, std::function<void()> onClick)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(caption).toHtmlEscaped()));
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("caption", QString::fromUtf8(caption));
    QObject::connect(label, &QLabel::linkActivated, label, [onClick](const QString&) { onClick(); });
    return label;
}

// One row of widgets (a null entry adds a stretch).
inline QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets) {
        if (w == nullptr) {
            row->addStretch(1);
        } else {
            row->addWidget(w);
        }
    }
    row->addStretch(1);
    return row;
}
// A group of rows.
inline QGroupBox* Group(const char* title, std::initializer_list<QLayout*> rows, const char* name = nullptr)
{
    auto* group = new QGroupBox(QString::fromUtf8(title));
    if (name != nullptr) group->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(2);
    for (QLayout* row : rows) layout->addLayout(row);
    return group;
}

// A page whose content scrolls when the window is too small for it, rather than squeezing its
// rows over each other.
inline QWidget* ScrollingPage(const char* name, QWidget* content)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return page;
}

}  // namespace cfgdlg
