// Helpers of the tests that drive the main window through its menus: opening a menu as a click
// on the menu bar does (its refresh runs), and answering the next modal dialog of a kind from a
// timer while the menu command that opened it runs.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

#include "support/modal_dialog.h"

namespace app_test {

inline void OpenMenu(QWidget* window, const char* menu)
{
    emit window->findChild<QMenu*>(menu)->aboutToShow();
}

template <typename Dialog>
void WhenModal(QObject* owner, std::function<void(Dialog*)> answer)
{
    test_support::WhenModal<Dialog>(std::move(answer), owner, 10);
}

}  // namespace app_test
