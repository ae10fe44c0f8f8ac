// The help launcher: context table, file URLs and the start of the browser.
#include "util/help_launcher.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process_spawn.h"

// Turns a help context number into a running browser. HELP_Init stores the folder, table and page
// number in one static record; HELP_ShowTopic finds the row of a number there, HELP_OpenFile puts
// the folder before the page name, and HELP_OpenInBrowser makes the URL, appends the anchor and
// starts the program. HELP_Init has to come first, since without a table each topic request
// returns 0. The record and the two text buffers are shared without a lock.
char HELP_BrowserCommand[512] = "";
char HELP_LastCommandLine[1024] = "";

// Rows are searched from the top and need no numeric order, but the first row of a number wins, so
// a second one with the same number would never be reached. An empty anchor opens the page at its
// top. The row with number 0 must stay last because it ends the search.
const T_HelpContext HELP_ContextTable[] = {
    {100, "index.htm", ""},
    {105, "a_to_z.htm", ""},
    {110, "controls.htm", ""},
    {115, "controls.htm", "help_on_help"},
    {120, "specdisp.htm", "freq_scale"},
    {125, "controls.htm", "freq_panel"},
    {130, "controls.htm", "time_axis"},
    {140, "controls.htm", "cursor_display"},
    {150, "controls.htm", "color_control"},
    {160, "controls.htm", "progress_btn"},
    {162, "controls.htm", "programmable_buttons"},
    {170, "specdisp.htm", ""},
    {172, "settings.htm", "spectrum_display_widths"},
    {175, "specdisp.htm", "spectrum_graph"},
    {180, "specdisp.htm", "waterfall"},
    {190, "colourdf.htm", ""},
    {194, "colourdf.htm", "antenna_setup"},
    {195, "colourdf.htm", "rotational_direction"},
    {200, "settings.htm", ""},
    {210, "RigControl.htm", "trx_interface"},
    {212, "RigControl.htm", "serial_port_pins"},
    {211, "RigControl.htm", "serial_port_duplicator"},
    {214, "RigControl.htm", "port_or_address"},
    {220, "settings.htm", "audio_settings"},
    {250, "settings.htm", "audio_via_COM_port"},
    {222, "asiodrvr.htm", ""},
    {223, "asiodrvr.htm", "input_channels"},
    {224, "sdr_iq.htm", ""},
    {225, "perseus.htm", ""},
    {226, "settings.htm", "special_drivers"},
    {227, "settings.htm", "audio_server"},
    {235, "settings.htm", "audio_io_library"},
    {236, "waplugin.htm", ""},
    {240, "webstreams.htm", ""},
    {241, "webstreams.htm", "audio_stream_server"},
    {228, "ext_comms.htm", "http"},
    {230, "ext_comms.htm", "http_rpc"},
    {231, "ext_comms.htm", "http_server_log"},
    {232, "ext_comms.htm", "http_server_clients"},
    {229, "ext_comms.htm", "web_rx_config"},
    {260, "settings.htm", "fft_settings"},
    {270, "settings.htm", "display_settings"},
    {290, "settings.htm", "specbuf_settings"},
    {275, "settings.htm", "display_colors"},
    {277, "freqlist.htm", ""},
    {280, "settings.htm", "timer_calib"},
    {282, "settings.htm", "ampl_calib"},
    {276, "settings.htm", "freq_markers"},
    {1040, "qrss_quickstart.htm", ""},
    {295, "spreplay.htm", ""},
    {284, "refcurve.htm", ""},
    {300, "interpr.htm", "decibel_conversion"},
    {400, "circuits.htm", "monitor"},
    {500, "colorpal.htm", ""},
    {700, "sign_gen.htm", ""},
    {702, "sign_gen.htm", "phase_lock"},
    {704, "sign_gen.htm", "arbitrary_waveform"},
    {710, "circuits.htm", "converter"},
    {720, "circuits.htm", "blackbox"},
    {721, "circuits.htm", "bb_delay_line"},
    {722, "circuits.htm", "dsp_bandpass"},
    {723, "chirp_filter.htm", ""},
    {724, "circuits.htm", "agc_in_blackbox"},
    {725, "circuits.htm", "hard_limiter"},
    {760, "circuits.htm", "trigger"},
    {765, "circuits.htm", "counter_timer"},
    {770, "frqcalib.htm", ""},
    {775, "frqcalib.htm", "frequency_offset_detector"},
    {777, "frqcalib.htm", "scope_window"},
    {778, "frqcalib.htm", "checking_the_GPS_PPS_signal"},
    {779, "frqcalib.htm", "debug"},
    {800, "filters.htm", ""},
    {801, "filters.htm", "fftfilter_options"},
    {802, "filters.htm", "options_2"},
    {805, "filters.htm", "special_ranges"},
    {810, "filters.htm", "coefficients"},
    {820, "filters.htm", "diagram"},
    {830, "filters.htm", "testing"},
    {840, "filters.htm", "fir_filter"},
    {850, "filters.htm", "iir_filter"},
    {860, "filters.htm", "fft_filter"},
    {865, "filters.htm", "fft_autonotch"},
    {900, "circuits.htm", "circuit_wnd"},
    {905, "circuits.htm", "input_preproc"},
    {910, "circuits.htm", "velks_hum_filter"},
    {915, "circuits.htm", "noiseblanker"},
    {1010, "perisced.htm", ""},
    {1000, "perisced.htm", "periodic"},
    {1005, "perisced.htm", "schedule"},
    {1007, "perisced.htm", "cond_actions"},
    {1020, "perisced.htm", "screen_capture"},
    {1025, "perisced.htm", "capture_info_defs"},
    {1030, "perisced.htm", "capture_extension_macros"},
    {1100, "index.htm", ""},
    {950, "tdscope.htm", ""},
    {952, "tdscope.htm", "left_controls"},
    {954, "tdscope.htm", "vertical"},
    {956, "tdscope.htm", "acquisition_and_trigger"},
    {957, "tdscope.htm", "trigger_modes"},
    {958, "tdscope.htm", "display_settings"},
    {960, "tdscope.htm", "specials"},
    {970, "tdscope.htm", "loran"},
    {1200, "timesigs.htm", ""},
    {1210, "gps_decoder.htm", ""},
    {1212, "gps_decoder.htm", "time_sync_tab"},
    {1300, "digiterm.htm", ""},
    {1310, "digiterm.htm", "tuning"},
    {1320, "digiterm.htm", "transmit"},
    {1330, "digiterm.htm", "receive"},
    {1350, "digiterm.htm", "settings"},
    {1352, "digiterm.htm", "adv_settings"},
    {1353, "digiterm.htm", "decode_file"},
    {1355, "digiterm.htm", "decoder_log"},
    {1400, "wavfiles.htm", ""},
    {1401, "wavfiles.htm", "wave_analysis"},
    {1402, "wavfiles.htm", "I_Q_files"},
    {1405, "playlist.htm", ""},
    {1410, "trig_rec.htm", ""},
    {1500, "textexpt.htm", ""},
    {1501, "textexpt.htm", "fft_expt_name"},
    {1502, "textexpt.htm", "fft_expt_time_format"},
    {1550, "interpr.htm", "format_string"},
    {1600, "interpr.htm", "top"},
    {1650, "interpr.htm", "procedures"},
    {1652, "interpr.htm", "functions"},
    {1665, "interpr.htm", "icmd_capture"},
    {1660, "interpr.htm", "export_proc"},
    {1700, "interpr.htm", "command_window"},
    {1800, "usermenu.htm", ""},
    {1810, "watchwin.htm", ""},
    {1812, "watchwin.htm", "watch_list"},
    {1814, "watchwin.htm", "history_plotter"},
    {1820, "phase_amplitude_monitor.htm", ""},
    {1850, "imagview.htm", ""},
    {2005, "revision.htm", ""},
    {2010, "troubles.htm", ""},
    {2015, "troubles.htm", "error_history"},
    {2017, "troubles.htm", "CAT_traffic_monitor"},
    {2020, "troubles.htm", ""},
    {0, "", ""},
};

namespace {

constexpr size_t kFolderMax = 500;
// Limits the URL before the anchor is added; the anchor does not count towards it.
constexpr size_t kUrlMax = 800;
constexpr const char* kDesktopOpener = "xdg-open";

// Table is a borrowed pointer and the rows are not copied, so the table given to HELP_Init must
// live as long as help can be requested. Folder is a copy, so the caller's folder text may go
// away.
struct T_HelpState {
    void* Owner = nullptr;
    char Folder[kFolderMax + 1] = "";
    const T_HelpContext* Table = nullptr;
    int PageNumber = 1;
};
T_HelpState g_help;

// False for null, empty and missing paths as well as for plain files. A web address normally fails
// here too, as no directory has that name.
bool IsDirectory(const char* path)
{
    struct stat info {};
    return path != nullptr && path[0] != '\0' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Cuts the text to fit and terminates it in each case: with size 4, "abcde" becomes "abc". The
// size must be at least 1, because size - 1 would wrap round for 0.
void CopyBounded(char* destination, size_t size, const std::string& text)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

// Case matters, and a text shorter than the prefix does not match because its terminating zero
// already differs.
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The escape of a character that a file URL may not hold as it stands; null for the others.
const char* UrlEscape(char c)
{
    // The slash is not in the list, so path separators survive. The percent sign is, so that one
    // in a file name is not read as the start of an escape: "a%20b" becomes "a%2520b".
    switch (c) {
    case ' ': return "%20";
    case '!': return "%21";
    case '#': return "%23";
    case '$': return "%24";
    case '%': return "%25";
    case '&': return "%26";
    case '\'': return "%27";
    case '(': return "%28";
    case ')': return "%29";
    case '*': return "%2A";
    case '+': return "%2B";
    case ',': return "%2C";
    case ';': return "%3B";
    case '=': return "%3D";
    case '?': return "%3F";
    case '@': return "%40";
    case '[': return "%5B";
    case ']': return "%5D";
    default: return nullptr;
    }
}

// The page name with an "NN" before its last dot replaced by the page number.
std::string SubstitutePageNumber(const char* page, int pageNumber)
{
    std::string name(page);
    const size_t dot = name.rfind('.');
    // With the dot at 4 or later, at least two characters precede the "NN": "helpNN.htm" and
    // "abNN.htm" qualify, while "aNN.htm" has its dot at 3 and is returned unchanged.
    if (dot == std::string::npos || dot < 4 || name.compare(dot - 2, 2, "NN") != 0) return name;
    char digits[3];
    // The remainder keeps the number at two digits, which is what the buffer holds beside the
    // terminating zero: 7 gives "07" and 107 also gives "07". Zero and negative numbers give "01".
    std::snprintf(digits, sizeof digits, "%02d", pageNumber > 0 ? pageNumber % 100 : 1);
    name.replace(dot - 2, 2, digits);
    return name;
}

// Starts the program of the argument vector, detached (a reaper collects it when it ends).
bool Start(const std::vector<std::string>& args)
{
    // The platform call reports success as 0; this turns it into true.
    return PLAT_StartDetachedArgs(args, nullptr) == 0;
}

}  // namespace

int HELP_Init(void* owner, const char* helpFolder, const char* fallbackFolder,
              const T_HelpContext* table, int pageNumber)
{
    // The fallback is not tested, because it may be a web address that no directory check would
    // accept. When both are null the folder ends up empty.
    const char* folder = IsDirectory(helpFolder) ? helpFolder : fallbackFolder;
    std::string text = folder != nullptr ? folder : "";
    // Cutting at 499 characters leaves room for the separator added next, so 500 characters and
    // the terminating zero fill the 501 bytes of Folder exactly.
    if (text.size() > kFolderMax - 1) text.resize(kFolderMax - 1);
    // HELP_OpenFile joins folder and page without a separator of its own and relies on this one.
    // An empty text stays empty; a slash would turn it into the root directory.
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    CopyBounded(g_help.Folder, sizeof g_help.Folder, text);
    g_help.Owner = owner;
    g_help.Table = table;
    g_help.PageNumber = pageNumber;
    // The result depends on the table alone; a folder that was not found does not make it 0.
    return table != nullptr ? 1 : 0;
}

const char* HELP_GetHelpFolder() { return g_help.Folder; }

int HELP_ShowTopic(int contextNumber)
{
    if (g_help.Table == nullptr) return 0;
    // The loop stops at the first row whose number is 0 or below, so a table without such a row
    // would be read past its end, and a context number of 0 or below is never found.
    for (const T_HelpContext* row = g_help.Table; row->Number > 0; ++row) {
        if (row->Number == contextNumber) return HELP_OpenFile(row->Page, row->Anchor);
    }
    return 0;
}

int HELP_OpenFile(const char* page, const char* anchor)
{
    if (page == nullptr) return 0;
    // Before HELP_Init the folder is empty and the page name is used as it stands.
    const std::string path = std::string(g_help.Folder) + SubstitutePageNumber(page, g_help.PageNumber);
    return HELP_OpenInBrowser(path.c_str(), anchor, true);
}

void HELP_FileNameToUrl(const char* fileName, char* url, int size)
{
    // At least one byte is needed for the terminating zero; otherwise the buffer is left
    // untouched.
    if (url == nullptr || size < 1) return;
    const char* name = fileName != nullptr ? fileName : "";
    std::string result;
    // An online help folder is an https address as well as an http one.
    if (std::strlen(name) <= 3 || StartsWith(name, "http://") || StartsWith(name, "https://") ||
        StartsWith(name, "file://")) {
        // Nothing is escaped here, so an address that already holds escapes or a query keeps them.
        result = name;
    } else {
        result = "file://";
        if (name[0] != '\0' && name[1] == ':') {
            result += '/';
            result.append(name, 2);
            name += 2;
        }
        for (; *name != '\0'; ++name) {
            const char c = *name == '\\' ? '/' : *name;
            const char* escape = UrlEscape(c);
            if (escape != nullptr) result += escape; else result += c;
        }
    }
    if (result.size() > kUrlMax) result.resize(kUrlMax);
    CopyBounded(url, static_cast<size_t>(size), result);
}

int HELP_OpenInBrowser(const char* fileOrUrl, const char* anchor, bool convert)
{
    if (fileOrUrl == nullptr) return 0;
    char url[kUrlMax + 1];
    if (convert) {
        HELP_FileNameToUrl(fileOrUrl, url, sizeof url);
    } else {
        // Without conversion the text is passed on unescaped, cut to 800 characters.
        CopyBounded(url, sizeof url, fileOrUrl);
    }
    std::string target = url;
    const auto first = static_cast<unsigned char>(anchor != nullptr ? anchor[0] : 0);
    // Adds no "#" when the anchor is null, empty or starts with a space or control character.
    // Taking the first character as unsigned lets UTF-8 letters through, which would be negative
    // as signed characters.
    if (first > ' ' && first != 127) target += std::string("#") + anchor;

    // The browser gets the target as one more argument of its own command: a quote or a
    // semicolon in a folder name stays part of that argument.
    std::vector<std::string> args = PLAT_SplitCommandLine(HELP_BrowserCommand);
    // A blank browser command splits into no arguments, and this decides between it and the
    // desktop's opener.
    const bool configured = !args.empty();
    if (!configured) args.push_back(kDesktopOpener);
    // This joined text is only for display. The program is started from the argument list, so the
    // quotes here have no effect on how the target is passed.
    const std::string shown = (configured ? std::string(HELP_BrowserCommand) : std::string(kDesktopOpener)) +
                              " \"" + target + "\"";
    CopyBounded(HELP_LastCommandLine, sizeof HELP_LastCommandLine, shown);
    // The target goes last, after the options of the configured command: "firefox --new-window"
    // gives three arguments with the target as the third.
    args.push_back(target);
    // A 1 tells that the program was started, not that it found or showed the page.
    if (Start(args)) return 1;
    // A configured browser that does not start: the desktop's handler still may.
    if (configured && Start({kDesktopOpener, target})) return 1;
    // When no browser was configured, the desktop's opener has already been tried above and is not
    // started a second time.
    return 0;
}
