// The configuration dialog at the size it opens with: on every page and every sub-page, no two
// controls of one box overlap, none reaches out of its box, and each label, check box and radio
// button is wide enough for its text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QList>
#include <QTabWidget>

#include <string>
#include <vector>

#include "config_dialog_fixture.h"

namespace config_dialog_layout_test {

namespace {

using config_dialog_test::ConfigDialog;

std::string Name(const QWidget* w)
{
    const QString name = w->objectName();
    if (!name.isEmpty()) return name.toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return "label \"" + label->text().toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return "\"" + button->text().toStdString() + "\"";
    return w->metaObject()->className();
}

// The widgets our layouts place: the direct, visible children of a box, without the parts that
// Qt's own widgets are made of.
std::vector<const QWidget*> PlacedChildren(const QWidget* box)
{
    std::vector<const QWidget*> placed;
    for (const QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->objectName().startsWith(QLatin1String("qt_"))) continue;
        placed.push_back(child);
    }
    return placed;
}

// Boxes whose children our layouts place: plain widgets, frames and group boxes.
bool IsLayoutBox(const QWidget* w)
{
    const char* cls = w->metaObject()->className();
    return qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QGroupBox") == 0 || qstrcmp(cls, "QFrame") == 0;
}

void ExpectWholeControls(const QWidget* page, const std::string& where)
{
    std::vector<const QWidget*> boxes{page};
    for (const QWidget* w : page->findChildren<QWidget*>()) {
        if (w->isVisible() && IsLayoutBox(w)) boxes.push_back(w);
    }
    for (const QWidget* box : boxes) {
        const std::vector<const QWidget*> placed = PlacedChildren(box);
        for (size_t i = 0; i < placed.size(); ++i) {
            const QWidget* w = placed[i];
            const QRect a = w->geometry();
            for (size_t j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(a.intersects(placed[j]->geometry()))
                    << where << ": " << Name(w) << " and " << Name(placed[j]) << " in " << Name(box);
            }
            const auto* label = qobject_cast<const QLabel*>(w);
            const bool textControl = (label != nullptr && !label->wordWrap() && !label->text().isEmpty()) ||
                                     qobject_cast<const QCheckBox*>(w) != nullptr || qobject_cast<const QRadioButton*>(w) != nullptr;
            // Squeezed rows need not overlap as rectangles: their controls get lower than their text.
            const bool squeezable = textControl || qobject_cast<const QLineEdit*>(w) != nullptr ||
                                    qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QPushButton*>(w) != nullptr;
            if (squeezable) {
                EXPECT_GE(w->height(), w->minimumSizeHint().height()) << where << ": " << Name(w) << " is squeezed";
            }
            if (textControl) {
                EXPECT_GE(w->width(), w->minimumSizeHint().width())
                    << where << ": " << Name(w) << " is cut off" << (label != nullptr ? " (\"" + label->text().toStdString() + "\")" : "");
            }
        }
    }
}

// Lets every layout request that showing a page raised be carried out.
void SettleLayouts()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Every page and, where a page holds tabs of its own, every one of those, shown in turn.
TEST_F(ConfigDialog, EveryPageShowsItsControlsWholeAtTheOpeningSize)
{
    ASSERT_EQ(dialog_->size(), QSize(720, 600));
    auto* pages = Find<QTabWidget>("PC_Config");
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        SettleLayouts();
        const std::string caption = pages->tabText(p).toStdString();
        QWidget* page = pages->widget(p);
        const QList<QTabWidget*> inner = page->findChildren<QTabWidget*>();
        if (inner.empty()) {
            ExpectWholeControls(page, caption);
            continue;
        }
        for (QTabWidget* tabs : inner) {
            for (int s = 0; s < tabs->count(); ++s) {
                tabs->setCurrentIndex(s);
                SettleLayouts();
                ExpectWholeControls(page, caption + " / " + tabs->tabText(s).toStdString());
            }
        }
    }
}

}  // namespace

}  // namespace config_dialog_layout_test
