// The "Time" page of the control panel: the track bar that scrolls the waterfall back in time,
// and the event-log dialog the time navigation shows.
#pragma once

class QTabWidget;
class QWidget;
struct T_MainWindow;

// Adds the page to the tabs and connects the track bar and the dialog to the window's core.
void TIMETAB_Build(QWidget* owner, QTabWidget* tabs, T_MainWindow& core);
