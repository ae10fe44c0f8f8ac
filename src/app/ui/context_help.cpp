// The application-wide F1 key: a filter on the application object.
#include "app/ui/context_help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "app/window_procedure.h"

namespace {

class TContextHelpFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
        // A key reaches the filter once per widget it passes: only the focused one answers.
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || watched != focused) return false;
        const int context = APPUI_HelpContextOf(focused);
        if (context == 0) return false;
        bool callHelp = true;
        OnApplicationHelp(1, context, &callHelp);
        return true;
    }
};

QPointer<TContextHelpFilter> g_filter;

}  // namespace

int APPUI_HelpContextOf(const QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const int context = widget->property("helpContext").toInt();
        if (context != 0) return context;
    }
    return 0;
}

void APPUI_InstallContextHelp(bool install)
{
    delete g_filter.data();
    if (!install || qApp == nullptr) return;
    g_filter = new TContextHelpFilter;
    qApp->installEventFilter(g_filter.data());
}
