// Helpers of the tests that drive the main window through its menus: opening a menu as a click
// on the menu bar does (its refresh runs), and answering the next modal dialog of a kind from a
// timer while the menu command that opened it runs.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace app_test {

inline void OpenMenu(QWidget* window, const char* menu)
{
    emit window->findChild<QMenu*>(menu)->aboutToShow();
}

template <typename Dialog>
void WhenModal(QObject* owner, std::function<void(Dialog*)> answer)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

}  // namespace app_test
