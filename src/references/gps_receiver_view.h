// What the GPS receiver window shows and edits, without widgets: the settings as control
// values (show and apply), the port choice, the display refresh from the published fix, the
// test decoder for pasted NMEA text, and the live line feed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "references/gps_fix.h"

// Colours as 0xRRGGBB; GPSWIN_BUTTON_FACE stands for the style's own button colour.
inline constexpr uint32_t GPSWIN_WHITE = 0xFFFFFF;
inline constexpr uint32_t GPSWIN_LIGHT_RED = 0xFFBFBF;
inline constexpr uint32_t GPSWIN_YELLOW = 0xFFFF00;
inline constexpr uint32_t GPSWIN_SYNC_FAILED = 0xFFCFCF;
inline constexpr uint32_t GPSWIN_BUTTON_FACE = 0xFFFFFFFFu;

// The bit-rate list and the column separators in list order.
extern const char* const GPSWIN_BaudRateItems[8];
extern const char* const GPSWIN_ColumnSeparatorItems[4];
inline constexpr const char* GPSWIN_SOUNDCARD_ITEM = "Soundcard";

// The settings as the "Config", "Time Sync" and "Log" tabs show them.
struct T_GpsSettingsView {
    bool SoundcardSource = false;  // "Soundcard" selected, the bit-rate list disabled
    int BaudRateIndex = -1;
    std::string EmitInterval, RolloverDays, SecondsToAdd, Logfile;
    int PosFormatIndex = -1;
    int ColumnSeparatorIndex = -1;
    bool ShowPosInSpectrogram = false, BearvaneTrack = false, UseGpsTime = false;
    bool SyncSystemTime = false, EnableLog = false, ShowLiveNmea = false;
};

// The refreshed display of the "Position", "Time Sync", "Diagnostics" and "Log" tabs.
struct T_GpsDisplayView {
    std::string CurrPos, DateTime, Satellites, Hdop, Altitude, Speed;
    uint32_t CurrPosColour = GPSWIN_LIGHT_RED, DateTimeColour = GPSWIN_LIGHT_RED;
    std::string DeltaT, TimeSyncInfo;
    uint32_t TimeSyncInfoColour = GPSWIN_BUTTON_FACE;
    std::string CountRmc, Rmc, CountGga, Gga, CountOther, Other, CountUnknown, Unknown;
    std::string LogfileInfo;
    uint32_t SrDetColour = GPSWIN_BUTTON_FACE;
    std::string SrDetHint;
};

// What the window remembers between ticks: the last shown update and sentence counts (below
// any real value at first, so the first tick shows everything).
struct T_GpsWindowState {
    int32_t LastUpdateCount = -1;
    int32_t LastCounts[6] = {-1, -1, -1, -1, -1, -1};  // RMC, GGA, GLL, ZDA, other, unknown
};

// The settings into the controls' values.
T_GpsSettingsView GPSWIN_ShowSettings();
// The controls' values into the settings (everything but the port and the bit rate).
void GPSWIN_ApplySettings(const T_GpsSettingsView& v);

// The port and bit rate of "Apply": stores them; true when the port is to be opened at once
// (COM1..20, or a typed device path). *soundcard tells whether the sound card is the source.
bool GPSWIN_ApplyPort(const std::string& portText, const std::string& baudText, bool* soundcard);

// One refresh from the published fix. logTabInFront: the "Log" tab is shown; portText: the
// port list's text.
void GPSWIN_Tick(T_GpsWindowState* state, T_GpsDisplayView* view, const T_GPS_FIX& fix, bool logTabInFront,
                 const std::string& portText);

// The test decoder: clears the sentence counters, texts and update count of the global fix
// (under its writers' lock, so the port and the sound thread never see half a reset), then
// parses every non-empty line; the window's state is reset to show everything.
void GPSWIN_DecodeTestText(T_GpsWindowState* state, const std::string& text);

// The live view: sets option bit 0x400 while on and takes the ring's lines; clears it when off.
std::vector<std::string> GPSWIN_TakeLiveLines(bool liveOn);
// The memo's text with the live lines appended, after dropping its first lines while it holds
// more than 500.
std::string GPSWIN_AppendLiveLines(const std::string& memo, const std::vector<std::string>& lines);
