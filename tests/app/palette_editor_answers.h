// Answers every showing of the real palette editor window as a user would: checks one colour
// box, draws a level line across all entries in "Lines" mode and clicks OK or Cancel. Lives as
// long as the object; counts the showings.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "display/palette_editing.h"
#include "display/ui/palette_editor_window.h"

namespace test_support {

class PaletteEditorAnswers {
public:
    // Draws the blue curve at the level on each showing.
    explicit PaletteEditorAnswers(int blueLevel) : level_(blueLevel)
    {
        PALEDITUI_Install(nullptr);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerWhenShown(); });
        timer_.start();
    }
    ~PaletteEditorAnswers() { PALEDIT_SetEditorEntry(nullptr); }

    int Shown() const { return shown_; }
    bool Keep = true;

private:
    void AnswerWhenShown()
    {
        auto* form = qobject_cast<TPaletteEditorForm*>(QApplication::activeModalWidget());
        // Each showing makes a new form, perhaps at the same address as the last one: the form
        // itself carries the mark that it was answered.
        if (form == nullptr || form->property("answered").toBool()) return;
        form->setProperty("answered", true);
        ++shown_;
        form->CHK_Blue->setChecked(true);
        form->CB_EditMode->setCurrentIndex(1);
        const int y = PALEDIT_IMAGE_HEIGHT - 20 - level_;
        QTest::mousePress(form->Img_Histogram, Qt::LeftButton, {}, QPoint(0, y));
        QTest::mouseMove(form->Img_Histogram, QPoint(PALEDIT_IMAGE_WIDTH - 1, y));
        QTest::mouseRelease(form->Img_Histogram, Qt::LeftButton, {}, QPoint(PALEDIT_IMAGE_WIDTH - 1, y));
        QTest::mouseClick(Keep ? form->Btn_OK : form->Btn_Cancel, Qt::LeftButton);
    }

    int level_;
    int shown_ = 0;
    QTimer timer_;
};

}  // namespace test_support
