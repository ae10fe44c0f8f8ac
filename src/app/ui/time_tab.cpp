// The "Time" page with TBR_Time and the "Display Settings" button, and the memo dialog of the spectrum event log.
#include "app/ui/time_tab.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/time_navigation.h"
#include "util/ui/memo_dialog.h"

// Builds the page that scrolls the waterfall back in time and links it with the core in both
// directions. A slider move by the user goes to TBR_TimeChange, while the UpdateTimeScrollBar hook
// copies the shared TimeTrackBar values back into the slider. The function also installs
// EventLogDialog, which wraps the character-buffer memo editor for callers that use std::string.
void TIMETAB_Build(QWidget* owner, QTabWidget* tabs, T_MainWindow& core)
{
    // Has no parent at first; addTab below hands it to the tab widget, which then deletes it
    // together with its children.
    QWidget* page = new QWidget();
    page->setObjectName("TS_Time");
    QVBoxLayout* layout = new QVBoxLayout(page);
    QSlider* bar = new QSlider(Qt::Horizontal, page);
    bar->setObjectName("TBR_Time");
    bar->setToolTip("scrolls waterfall back in time");
    bar->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(bar);
    QPushButton* settings = new QPushButton("Display Settings", page);
    settings->setObjectName("Btn_DisplaySettings");
    layout->addWidget(settings);
    layout->addStretch(1);
    tabs->addTab(page, "Time");

    T_MainWindow* form = &core;
    QObject::connect(bar, &QSlider::valueChanged, owner, [form](int position) { TBR_TimeChange(*form, position); });
    QObject::connect(settings, &QPushButton::clicked, owner, [form] { Btn_DisplaySettingsClick(*form); });
    // The hook keeps a bare pointer to the slider, so it must not be called once the page is gone.
    core.Hooks.UpdateTimeScrollBar = [bar] {
        // The form sets the position itself here; GuiBusyCount already keeps the change event
        // from acting, the blocker spares the call.
        const QSignalBlocker blocker(bar);
        // The maximum is set before the value because QSlider limits a value to its range: with an
        // old maximum of 100 and a new one of 500, position 300 set first would end as 100.
        bar->setMaximum(TimeTrackBar.Max);
        bar->setTickInterval(TimeTrackBar.Frequency > 0 ? TimeTrackBar.Frequency : 1);
        bar->setPageStep(TimeTrackBar.PageSize);
        bar->setValue(TimeTrackBar.Position);
    };
    EventLogDialog = [](const char* caption, const std::string& info, std::string& text, const char* button1,
                        const char* button2) {
        constexpr int kMaxText = 1999;
        // The buffer has one byte more than the text may fill, and it is zeroed because
        // std::string::copy writes no terminator. Longer text is cut to 1999 bytes.
        std::vector<char> buffer(kMaxText + 1, '\0');
        text.copy(buffer.data(), kMaxText);
        const int result = MEMOPAD_EditText(caption, info.c_str(), 0, button1, button2, buffer.data(), kMaxText);
        // The text is taken back whatever the result is, so callers tell the buttons apart by the
        // return value alone.
        text = buffer.data();
        return result;
    };
}
