// Answers a modal dialog as a user would: a timer waits until a dialog of the type is the
// active modal widget (exec() blocks the test meanwhile) and then runs the answer on it once.
// With an owner the timer goes with it when the owner is destroyed first.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace test_support {

template <typename Dialog>
void WhenModal(std::function<void(Dialog*)> answer, QObject* owner = nullptr, int intervalMs = 5)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

}  // namespace test_support
