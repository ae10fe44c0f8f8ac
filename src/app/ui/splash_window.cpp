// The splash window in Qt: light grey, headline at the top left, the progress text centred in
// the lower half, topmost, in the middle of the primary screen.
#include "app/ui/splash_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cstdio>

#include "app/splash_screen.h"
#include "platform/instance_info.h"

namespace {

class TSplashWindow : public QWidget {
public:
    TSplashWindow()
        : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint)
    {
        setWindowTitle("Loading Application");
        setFixedSize(240, 64);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor grey(192, 192, 192);
        painter.fillRect(rect(), grey);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(grey);
        painter.setPen(palette().color(QPalette::WindowText));
        if (InstanceInfo.SplashHeadline[0] != '\0') {
            QFont font("Arial");
            font.setPixelSize(18);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRect(4, 0, width() - 4, height() / 2), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromUtf8(InstanceInfo.SplashHeadline));
        }
        if (InstanceInfo.SplashText[0] != '\0') {
            QFont font("Arial");
            font.setPixelSize(16);
            painter.setFont(font);
            painter.drawText(QRect(0, height() / 2, width(), height() - height() / 2),
                             Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(InstanceInfo.SplashText));
        }
    }
    void closeEvent(QCloseEvent* event) override
    {
        InstanceInfo.SplashVisible = 0;
        event->accept();
    }
};

// Deleted with the application object (see SPLASH_InstallWindow), never at program exit, when
// the windowing system is gone.
TSplashWindow* g_window = nullptr;

void DeleteWindow()
{
    InstanceInfo.SplashWindow = nullptr;
    InstanceInfo.SplashVisible = 0;
    delete g_window;
    g_window = nullptr;
}

// The union of all screens, right and bottom edges inclusive.
void ReadDesktop()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return;
    QRect all;
    for (const QScreen* screen : screens) all = all.united(screen->geometry());
    InstanceInfo.DesktopLeft = all.left();
    InstanceInfo.DesktopTop = all.top();
    InstanceInfo.DesktopRight = all.left() + all.width() - 1;
    InstanceInfo.DesktopBottom = all.top() + all.height() - 1;
}

void* CreateWindow()
{
    if (!g_window) {
        ReadDesktop();
        g_window = new TSplashWindow();
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            const QRect area = primary->geometry();
            g_window->move(area.left() + (area.width() - 1 - 240) / 2, area.top() + (area.height() - 1 - 64) / 2);
        }
    }
    return g_window;
}

}  // namespace

void SPLASH_InstallWindow()
{
    T_SplashWindowHooks hooks;
    hooks.Create = CreateWindow;
    hooks.Show = [] {
        if (!g_window) return;
        g_window->showNormal();
        g_window->raise();
        g_window->repaint();
    };
    hooks.Hide = [] {
        if (g_window) g_window->hide();
    };
    hooks.Repaint = [] {
        if (g_window) g_window->repaint();
    };
    hooks.SetCaption = [](const char* caption) {
        if (g_window) g_window->setWindowTitle(QString::fromUtf8(caption));
    };
    hooks.PumpMessages = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); };
    hooks.MessageBox = [](const char* caption, const char* text) {
        // On a platform that shows nothing (offscreen, minimal) a modal box would wait for a
        // click that can never come: the text goes to standard error instead.
        const QString platform = QGuiApplication::platformName();
        if (platform == "offscreen" || platform == "minimal") {
            std::fprintf(stderr, "%s: %s\n", caption, text);
            return;
        }
        QMessageBox::warning(nullptr, QString::fromUtf8(caption), QString::fromUtf8(text));
    };
    SplashScreen_SetWindowHooks(hooks);
    // The window goes before the application object: it has no parent that would delete it.
    static bool routineAdded = false;
    if (!routineAdded) {
        qAddPostRoutine(DeleteWindow);
        routineAdded = true;
    }
}
