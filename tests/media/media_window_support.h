// Clicks of the user on the windows of the media tests: a button found by its object name is
// pressed with the mouse, so a button that nothing connects fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace media_test {

inline void ClickButton(QPushButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void ClickButton(QWidget* window, const char* name)
{
    QPushButton* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ClickButton(button);
}

}  // namespace media_test
