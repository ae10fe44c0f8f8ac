// Scrolling the waterfall back in time through the spectrum buffer: the one setter of the
// offset behind the newest spectrum, the track bar's range, the main timer's scroll-to-time
// service and the event-log dialog for a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct T_MainWindow;

// A time (Unix seconds) the main timer is asked to bring into view; 0 = none.
extern double TimeScrollRequest;

// What the track bar TBR_Time shows; the window takes it over on UpdateTimeScrollBar.
struct T_TimeTrackBar {
    int32_t Max = 10;
    int32_t Frequency = 1;
    int32_t Position = 0;
    int32_t PageSize = 10;
};
extern T_TimeTrackBar TimeTrackBar;

// The memo dialog of the event log: caption, info line, the editable text (changed in place),
// two extra buttons; returns 1 OK, 2 Cancel, 11 the first extra button, 12 the second, 0 closed.
using T_EventLogDialog = std::function<int(const char* caption, const std::string& info, std::string& text,
                                           const char* button1, const char* button2)>;
extern T_EventLogDialog EventLogDialog;

// The view's offset (spectra behind the newest; a negative one counts as 0) and its repaint.
void SetTimeScrollOffset(T_MainWindow& form, int offset);
// The buffer index of the newest spectrum in view.
uint64_t GetTimeScrollBufferIndex(const T_MainWindow& form);
void UpdateTimeScrollControls(T_MainWindow& form);
// The track bar moved (by the user, unless the form itself is setting it).
void TBR_TimeChange(T_MainWindow& form, int position);
// Brings TimeScrollRequest into view, centred, and clears it.
void JumpToRequestedTime(T_MainWindow& form);
// Flags bit 0: show even when no event is near; bit 2: jump to the event at once.
void ShowEventLogInfo(T_MainWindow& form, double time, int flags);
