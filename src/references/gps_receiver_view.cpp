// The GPS receiver window's logic over plain view records.
#include "references/gps_receiver_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "config/config_store.h"
#include "config/export_gps_settings.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "platform/serial_port.h"
#include "references/gps_position.h"
#include "util/date_time.h"

// Translates between the stored receiver settings, the live GPS fix and plain records of strings,
// indices and colours for a window. GPSWIN_ShowSettings fills a record from the global UConfig and
// MConfig; GPSWIN_ApplySettings and GPSWIN_ApplyPort write edited values back. GPSWIN_Tick needs
// the same state and view on each call: it compares the fix with what the state remembers and
// rewrites only parts of the view, so the rest keeps its earlier text. GPSWIN_DecodeTestText feeds
// pasted lines into the fix and resets that state.
const char* const GPSWIN_BaudRateItems[8] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
const char* const GPSWIN_ColumnSeparatorItems[4] = {"Space", "Comma", "Semicolon", "Tab"};

namespace {

constexpr int32_t kSeparators[4] = {32, 44, 59, 9};
constexpr size_t kMaxMemoLines = 500;

// The whole text as an integer; false when it is none (blanks around it allowed).
bool ParseInt(const std::string& text, long* value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    *value = std::strtol(begin, &end, 10);
    // *value has been written even when the result is false, so callers must look at the result
    // first. "12 " passes; "12x" and an empty text do not.
    if (end == begin) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

int32_t IntOrZero(const std::string& text)
{
    long value = 0;
    return ParseInt(text, &value) ? static_cast<int32_t>(value) : 0;
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void SetBit(bool on, int32_t mask)
{
    uint32_t options = static_cast<uint32_t>(UConfig.Gps.Options);
    CFG_SetOrClearBits(on, &options, static_cast<uint32_t>(mask));
    UConfig.Gps.Options = static_cast<int32_t>(options);
}

void CopyText(char* dest, size_t size, const std::string& text)
{
    std::snprintf(dest, size, "%s", text.c_str());
}

void ShowPosition(T_GpsDisplayView* view, const T_GPS_FIX& fix)
{
    char pos[GPS_POSITION_TEXT_SIZE + 8];
    GPS_FormatPosition(pos, static_cast<unsigned char>(UConfig.Gps.Options & CFG_GPS_FORMAT_MASK), fix.Lat_asec, fix.Lon_asec);
    view->CurrPos = pos;
    view->CurrPosColour = fix.posValid != 0 ? GPSWIN_WHITE : GPSWIN_LIGHT_RED;
    view->Satellites = std::to_string(fix.nSatellites) + " Satellites";
    view->Hdop = "HDOP=" + Format("%.1f", fix.hdop);
    view->Altitude = Format("%.1f", fix.altitude_m) + " m ASL";
    view->Speed = Format("%.1f", fix.speed_kmh) + " km/h";
}

void ShowDateTime(T_GpsDisplayView* view, const T_GPS_FIX& fix)
{
    double unixTime = 0.0;
    const int posValid = GPS_GetFix(&fix, nullptr, nullptr, nullptr, nullptr, nullptr, &unixTime, nullptr);
    // The text changes only when time, date and position are all valid; otherwise the last one
    // stays and the colour tells why: yellow for a valid time without a valid date or position,
    // red for no valid time.
    if (fix.timeValid != 0 && fix.dateValid != 0 && posValid != 0) {
        char text[80];
        // A millisecond more, so that a time a hair below the tenth is not shown one lower.
        UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.s", unixTime + 0.001, text, sizeof text);
        view->DateTime = text;
        view->DateTimeColour = GPSWIN_WHITE;
    } else {
        view->DateTimeColour = fix.timeValid != 0 ? GPSWIN_YELLOW : GPSWIN_LIGHT_RED;
    }
}

// Refreshes a count and its sentence only when the count differs from the remembered one. The test
// is for inequality, so counters that were reset to 0 are shown too.
void ShowDiagnostics(T_GpsWindowState* state, T_GpsDisplayView* view, const T_GPS_FIX& fix)
{
    int32_t* last = state->LastCounts;
    if (fix.nRMC != last[0]) {
        last[0] = fix.nRMC;
        view->CountRmc = std::to_string(fix.nRMC);
        view->Rmc = fix.lastRMC;
    }
    if (fix.nGGA != last[1]) {
        last[1] = fix.nGGA;
        view->CountGga = std::to_string(fix.nGGA);
        view->Gga = fix.lastGGA;
    }
    const bool glls = fix.nGLL != last[2], zdas = fix.nZDA != last[3], others = fix.nOtherKnown != last[4];
    if (glls || zdas || others) {
        view->CountOther = std::to_string(fix.nGLL + fix.nZDA + fix.nOtherKnown);
        // In this order, so that the last class that changed is the one shown.
        if (zdas && fix.nZDA > 0) view->Other = fix.lastZDA;
        // The tests for > 0 matter on the first tick, when every remembered count is -1 and all
        // three classes look changed: one without sentences would otherwise replace the text of
        // another.
        if (glls && fix.nGLL > 0) view->Other = fix.lastGLL;
        if (others && fix.nOtherKnown > 0) view->Other = fix.lastOtherKnown;
        last[2] = fix.nGLL;
        last[3] = fix.nZDA;
        last[4] = fix.nOtherKnown;
    }
    if (fix.nUnknown != last[5]) {
        last[5] = fix.nUnknown;
        view->CountUnknown = std::to_string(fix.nUnknown);
        view->Unknown = fix.lastUnknown;
    }
}

}  // namespace

T_GpsSettingsView GPSWIN_ShowSettings()
{
    T_GpsSettingsView v;
    v.SoundcardSource = MConfig.GpsPortNumber == -1;
    // With the sound card the list shows the bit rate of the NMEA data in the audio.
    const int rate = v.SoundcardSource ? static_cast<int>(UConfig.RefPeriodicity) : MConfig.GpsBaudrate;
    for (int i = 0; i < 8; ++i) {
        if (std::atoi(GPSWIN_BaudRateItems[i]) == rate) v.BaudRateIndex = i;
    }
    v.EmitInterval = std::to_string(UConfig.Gps.PosEmitInterval);
    v.RolloverDays = std::to_string(MConfig.GpsDateRolloverCorrectionInDays);
    const int format = UConfig.Gps.Options & CFG_GPS_FORMAT_MASK;
    // Codes above Maidenhead select nothing. GPSWIN_ApplySettings turns that -1 into format 0,
    // which is also how GPS_FormatPosition writes them.
    v.PosFormatIndex = format <= CFG_GPS_FORMAT_MAIDENHEAD ? format : -1;
    const int32_t o = UConfig.Gps.Options;
    v.ShowPosInSpectrogram = (o & CFG_GPS_SHOW_IN_SPECTROGRAM) != 0;
    v.BearvaneTrack = (o & CFG_GPS_SEND_TRACK_POINTS) != 0;
    v.UseGpsTime = (o & CFG_GPS_USE_GPS_TIME) != 0;
    v.SyncSystemTime = (o & CFG_GPS_SET_SYSTEM_CLOCK) != 0;
    v.EnableLog = (o & CFG_GPS_OPEN_RAW_LOG) != 0;
    v.ShowLiveNmea = (o & CFG_GPS_LOG_RAW_LINES) != 0;
    // "0.0##": one decimal at least, three at most.
    std::string seconds = Format("%.3f", UConfig.Gps.SecondsAddedToGPStoSyncSystemTime);
    while (seconds.size() > 1 && seconds.back() == '0' && seconds[seconds.size() - 2] != '.') seconds.pop_back();
    // The loop has cut 1.500 to 1.5 and 2.000 to 2.0; it stops at a zero right behind the point.
    v.SecondsToAdd = seconds;
    for (int i = 0; i < 4; ++i) {
        if (UConfig.Gps.ExportColumnSeparator == kSeparators[i]) v.ColumnSeparatorIndex = i;
    }
    // The array may be full without a terminator, so strnlen bounds the length by its size.
    v.Logfile.assign(UConfig.Gps.RawLogfile, strnlen(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile));
    return v;
}

void GPSWIN_ApplySettings(const T_GpsSettingsView& v)
{
    UConfig.Gps.PosEmitInterval = IntOrZero(v.EmitInterval);
    MConfig.GpsDateRolloverCorrectionInDays = IntOrZero(v.RolloverDays);
    GPS_DateRolloverCorrectionDays = MConfig.GpsDateRolloverCorrectionInDays;
    const int format = v.PosFormatIndex >= 0 && v.PosFormatIndex <= CFG_GPS_FORMAT_MAIDENHEAD ? v.PosFormatIndex : 0;
    // The checked index cannot reach the option flags that share this word. The old format bits
    // are cleared first, since OR alone would mix the two codes: 5 over 2 would give 7.
    UConfig.Gps.Options = (UConfig.Gps.Options & ~CFG_GPS_FORMAT_MASK) | format;
    SetBit(v.ShowPosInSpectrogram, CFG_GPS_SHOW_IN_SPECTROGRAM);
    SetBit(v.BearvaneTrack, CFG_GPS_SEND_TRACK_POINTS);
    SetBit(v.UseGpsTime, CFG_GPS_USE_GPS_TIME);
    SetBit(v.SyncSystemTime, CFG_GPS_SET_SYSTEM_CLOCK);
    UConfig.Gps.SecondsAddedToGPStoSyncSystemTime = CFG_StrToFloatDef(v.SecondsToAdd.c_str(), 0.0);
    if (v.ColumnSeparatorIndex >= 0 && v.ColumnSeparatorIndex < 4) {
        UConfig.Gps.ExportColumnSeparator = kSeparators[v.ColumnSeparatorIndex];
    }
}

// The bit rate is handled first and on its own: text that is no number in range keeps the old
// rate, and a good one is stored even when the port text is empty.
bool GPSWIN_ApplyPort(const std::string& portText, const std::string& baudText, bool* soundcard)
{
    long baud = 0;
    if (ParseInt(baudText, &baud) && baud > 0 && baud <= 100000000) MConfig.GpsBaudrate = static_cast<int32_t>(baud);
    *soundcard = false;
    if (portText.empty()) return false;
    CopyText(MConfig.GpsFullPortName, sizeof MConfig.GpsFullPortName, portText);
    if (strcasecmp(portText.c_str(), GPSWIN_SOUNDCARD_ITEM) == 0) {
        MConfig.GpsPortNumber = -1;
        *soundcard = true;
        return false;
    }
    *soundcard = false;
    if (portText[0] == '/') {
        // A typed device path: its place in the machine's port list, or 99 when unlisted.
        MConfig.GpsPortNumber = 99;
        const std::vector<std::string> ports = PLAT_ListSerialPorts();
        // List places count from 1. The loop stops after 98 entries so that no listed port can get
        // 99, the mark for unlisted ones.
        for (size_t i = 0; i < ports.size() && i < 98; ++i) {
            if (ports[i] == portText) MConfig.GpsPortNumber = static_cast<int32_t>(i + 1);
        }
        return true;
    }
    if (portText.compare(0, 3, "COM") == 0) {
        // COM7 gives 7 and true; COM21 is stored as well, but returns false and so is not opened
        // at once. The prefix must be in capitals, while the sound card name matches in either
        // case.
        const int number = std::atoi(portText.c_str() + 3);
        if (number > 0) {
            MConfig.GpsPortNumber = number;
            return number <= 20;
        }
    }
    if (portText == "<None>") MConfig.GpsPortNumber = 0;
    return false;
}

void GPSWIN_Tick(T_GpsWindowState* state, T_GpsDisplayView* view, const T_GPS_FIX& fix, bool logTabInFront,
                 const std::string& portText)
{
    if (fix.updateCount != state->LastUpdateCount) {
        state->LastUpdateCount = fix.updateCount;
        ShowPosition(view, fix);
    }
    ShowDateTime(view, fix);
    view->DeltaT = Format("%.3f", fix.systemMinusGpsTime) + " sec";
    if (GPS_ClockSetRefused.load() != 0) {
        view->TimeSyncInfo = "Setting the system clock failed - Telvoro needs the right to set it (root or CAP_SYS_TIME)";
        view->TimeSyncInfoColour = GPSWIN_SYNC_FAILED;
    } else {
        view->TimeSyncInfo = "(only works when Telvoro may set the system clock: root or CAP_SYS_TIME)";
        view->TimeSyncInfoColour = GPSWIN_BUTTON_FACE;
    }
    ShowDiagnostics(state, view, fix);
    if (logTabInFront) {
        const int64_t size = GPS_GetLogFileSize();
        // Rounds up to whole kBytes: 0 bytes show 0, 1 byte shows 1 and 1025 show 2. A negative
        // size counts as 0.
        view->LogfileInfo = "File size = " + std::to_string(((size > 0 ? size : 0) + 1023) / 1024) + " kByte";
    }
    if (strcasecmp(portText.c_str(), GPSWIN_SOUNDCARD_ITEM) == 0 && UConfig.Algorithm != CFG_SRCAL_ALGO_GPS_PULSE_NMEA) {
        view->SrDetColour = GPSWIN_LIGHT_RED;
        view->SrDetHint = "SR Calibrator must be configured for 'PPS with NMEA' !";
    } else {
        view->SrDetColour = GPSWIN_BUTTON_FACE;
        view->SrDetHint = "Configure NMEA-via-Soundcard on the 'SR calibrator' panel";
    }
}

void GPSWIN_DecodeTestText(T_GpsWindowState* state, const std::string& text)
{
    // Has to stay in scope until the last line is parsed, because fix refers to what it hands out
    // and the reset and the parsing belong together as one step.
    T_GpsFixWriter writer;
    T_GPS_FIX& fix = writer.Fix();
    // Paired with the state reset below: the remembered -1 differs from 0, so the next tick
    // redraws the position even if nothing was parsed.
    fix.updateCount = 0;
    fix.nRMC = fix.nGGA = fix.nGLL = fix.nZDA = fix.nOtherKnown = fix.nUnknown = 0;
    for (char* t : {fix.lastRMC, fix.lastGGA, fix.lastGLL, fix.lastZDA, fix.lastOtherKnown, fix.lastUnknown}) t[0] = '\0';
    *state = T_GpsWindowState{};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Only the first 255 characters of a line are used; start then jumps behind the newline,
        // so the rest is dropped and not taken for a new line.
        std::string line = text.substr(start, std::min<size_t>(end - start, 255));
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        char* cursor = buffer.data();
        GPS_ParseSentenceUnlockedWithRollover(&cursor, &fix);
    }
}

// With the view off the function returns before touching the ring, so it takes no lines from it.
// With it on, it takes lines until GPS_TakeLiveLine reports none.
std::vector<std::string> GPSWIN_TakeLiveLines(bool liveOn)
{
    SetBit(liveOn, CFG_GPS_LOG_RAW_LINES);
    std::vector<std::string> lines;
    if (!liveOn) return lines;
    char line[GPS_LIVE_LINE_SIZE];
    while (GPS_TakeLiveLine(line, sizeof line)) lines.emplace_back(line);
    return lines;
}

std::string GPSWIN_AppendLiveLines(const std::string& memo, const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < memo.size()) {
        size_t end = memo.find('\n', start);
        if (end == std::string::npos) end = memo.size();
        kept.push_back(memo.substr(start, end - start));
        start = end + 1;
    }
    // Trimmed before the new lines are added, so the result can exceed 500 for a while: 503 old
    // lines and 2 new ones give 500 + 2 = 502, and the next call drops 2.
    const size_t drop = kept.size() > kMaxMemoLines ? kept.size() - kMaxMemoLines : 0;
    std::string out;
    for (size_t i = drop; i < kept.size(); ++i) out += kept[i] + "\n";
    for (const std::string& line : lines) out += line + "\n";
    if (!out.empty()) out.pop_back();
    return out;
}
