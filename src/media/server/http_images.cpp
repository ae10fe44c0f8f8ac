// The HTTP server's images: the spectrum display's capture in ten slots, the colour legend and
// the compass, each saved into the page folder under the requested name for the core to serve.
#include "media/server/http_images.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "analysis/analyser_queries.h"
#include "config/action_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/palettes.h"
#include "display/screen_capture.h"
#include "media/server/http_request_parser.h"
#include "media/server/http_server.h"
#include "script/interpreter_context.h"
#include "util/image_files.h"

// Makes an image on request and saves it at the connection's file path, so that the core finds a
// file there. HTTPIMG_OnRequest picks the maker by file name. Only the capture keeps state between
// requests: g_slots holds the slot in use and its readers, and c->iImageSlot ties a connection to
// its slot until the close event gives it back. The legend and the compass write straight to the
// requested name, from the pictures these hooks supply or, for a legend with query values, from a
// fresh drawing.
T_HttpImageHooks HTTPIMG_Hooks = {};

namespace {

constexpr int kCaptureSlots = 10;
constexpr int kScaleHeight = 23;  // the colour scale under the palette strip

// The capture slots: a client still reading the current file is not overwritten, the next
// capture goes to the next slot (slot 0 keeps the requested name, slots 1..9 put their digit
// in front of the extension).
struct T_CaptureSlots {
    int Current = 0;
    int Users = 0;  // connections being served the current slot
    // False until the first capture; LastCaptureMs means nothing before that.
    bool Captured = false;
    double LastCaptureMs = 0.0;
};
T_CaptureSlots g_slots;

bool HasImageExtension(const char* name, size_t stem)
{
    // The length is compared first, so name + stem lies inside the string when the extension is
    // read.
    return std::strlen(name) == stem + 4 && (strcasecmp(name + stem, ".jpg") == 0 || strcasecmp(name + stem, ".bmp") == 0);
}

bool IsCaptureName(const char* name)
{
    // Eight fixed characters, one free one and the extension: "_spectru1.jpg" has 13.
    return strncasecmp(name, "_spectru", 8) == 0 && name[8] != '\0' && HasImageExtension(name, 9);
}

bool IsLegendName(const char* name)
{
    return strncasecmp(name, "_watercolours", 13) == 0 && HasImageExtension(name, 13);
}

bool IsCompassName(const char* name)
{
    return strncasecmp(name, "_rdfcircle", 10) == 0 && HasImageExtension(name, 10);
}

const char* FileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Overwrites the character before the last dot, so the length stays the same: slot 3 turns
// "_spectru1.jpg" into "_spectru3.jpg". A path without a character there to replace is left alone.
void PutSlotDigit(char* path, int slot)
{
    char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot == path || dot[-1] == '/') return;
    dot[-1] = static_cast<char>('0' + slot);
}

int ServeCapture(T_HTTP_CONNECTION* c, int event)
{
    T_CaptureSlots& s = g_slots;
    if (event == 6) {
        // A connection from an earlier slot must not lower the count, which by now belongs to the
        // current slot's readers. Without this release, every later capture would move on a slot.
        if (c->iImageSlot == s.Current && s.Users > 0) --s.Users;
        return 0;
    }
    const int earlierUsers = s.Users++;
    const double now = HTTPSRV_Now() * 1000.0;
    // With a limit of 500 ms, a request 500 ms after the last capture still shares its file; one
    // at 501 ms captures anew.
    const bool capture = MConfig.MaxFileAge_ms <= 0 || !s.Captured || now - s.LastCaptureMs > MConfig.MaxFileAge_ms;
    if (capture) {
        s.Captured = true;
        s.LastCaptureMs = now;
        // Example: A reads slot 0 when B's request needs a new capture. B moves to slot 1 and is
        // its only user, so Users restarts at 1; A's close is then ignored. With no earlier user
        // the slot is reused.
        if (earlierUsers > 0) {
            s.Current = (s.Current + 1) % kCaptureSlots;
            s.Users = 1;
        }
    }
    c->iImageSlot = s.Current;
    // Must precede the saving, since this path names both the file written and the one served.
    if (s.Current >= 1) PutSlotDigit(c->sz511FilePath, s.Current);
    if (capture) {
        // The display as it is, without the info text, compass or legend of a screen capture.
        T_ScreenCaptureConfig plain = UConfig.ScreenCapture;
        // Changed in a copy, so the user's own capture options stay as set.
        plain.InfoOvl = CFG_CAPTURE_INFO_OFF;
        plain.Options &= ~(CFG_CAPTURE_COLOR_LEGEND | CFG_CAPTURE_DF_CIRCLE);
        QImage image;
        if (SPECDISP_ComposeCapture(&plain, &image) != 0 &&
            IMG_SaveBitmap(c->sz511FilePath, image, UConfig.ScreenCapture.JpegQuality) != 0) {
            HTTPSRV_Log(256, "Updated image %s .", FileNameOf(c->sz511FilePath));
        }
    }
    c->iNotifyOnClose = 1;
    return 1;
}

// The query pair's value as an integer expression of a remote caller; false on an error.
bool QueryInt(const char* expression, int* value)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_REMOTE, expression);
    int error = 0;
    const int32_t v = CLI_EvalInt(context, &error);
    // Released before the result is judged, so that the failure path frees the context too.
    CLI_ReleaseContext(context);
    if (error != 0 || v == static_cast<int32_t>(0x80000001)) return false;
    *value = v;
    return true;
}

int ServeLegend(T_HTTP_CONNECTION* c)
{
    const QImage* shown = HTTPIMG_Hooks.LegendPicture != nullptr ? HTTPIMG_Hooks.LegendPicture() : nullptr;
    const T_DisplayConfig& d = UConfig.Display[0];
    const T_DisplayChannelConfig& section = d.Section[0];
    // The shown picture gives the default size, so a query may name just one dimension. Without a
    // picture both start at 0 and the query must give both.
    int width = shown != nullptr ? shown->width() : 0;
    int height = shown != nullptr ? shown->height() : 0;
    int contrast = section.ColorPalContrast;
    int brightness = section.ColorPalBrightness;
    bool anyValid = false;
    for (int i = 0; i < c->iQueryParamCount; ++i) {
        const char* name = HTTPSRV_GetQueryName(c, i);
        const char* text = HTTPSRV_GetQueryValue(c, i);
        int v = 0;
        if (name == nullptr || text == nullptr || !QueryInt(text, &v)) continue;
        if (strcasecmp(name, "h") == 0 && v >= 3 && v <= 1024) {
            height = v;
        } else if (strcasecmp(name, "w") == 0 && v >= 3 && v <= 1280) {
            width = v;
        } else if (strcasecmp(name, "c") == 0 && v >= 0 && v <= 255) {
            contrast = v;
        } else if (strcasecmp(name, "b") == 0 && v >= 0 && v <= 255) {
            brightness = v;
        } else {
            // Unknown names and values out of range are ignored and do not count as valid; a query
            // with nothing else gets the shown picture.
            continue;
        }
        anyValid = true;
    }
    const int quality = UConfig.ScreenCapture.JpegQuality;
    if (!anyValid || width < 2 || height < 2) {
        if (shown != nullptr && !shown->isNull()) IMG_SaveBitmap(c->sz511FilePath, *shown, quality);
    } else {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(Qt::white);
        const int phaseMode = SPECDISP_GetPhaseMode(0, 0);
        // The display's palette as the contrast and brightness asked for would show it.
        T_LogPalette palette;
        int32_t gain = 256;
        int32_t shift = 0;
        SPECDISP_ContrastBrightnessGain(contrast, brightness, &gain, &shift);
        SPECDISP_ScalePalette(SpecDispUserPalettes[SPECDISP_GetPaletteIndex(0, 0)], gain, shift, &palette);
        // Height 100 gives a strip of 77 rows with the scale in the 23 below. At height 10 the
        // strip keeps one row and the scale, drawn later, covers all ten.
        const QRect strip(0, 0, width, std::max(1, height - kScaleHeight));
        SPECDISP_DrawPaletteStrip(0, 0, &palette, phaseMode, d.DrawingOptions, brightness, contrast,
                                  section.ColorPalSaturation, &image, &strip);
        const QRect scale(0, std::max(0, height - kScaleHeight), width, std::min(height, kScaleHeight));
        SPECDISP_DrawColourScale(0, 0, phaseMode, &image, &scale);
        IMG_SaveBitmap(c->sz511FilePath, image, quality);
    }
    c->iNotifyOnClose = 1;
    return 1;
}

int ServeCompass(T_HTTP_CONNECTION* c)
{
    const QImage* compass = HTTPIMG_Hooks.CompassPicture != nullptr ? HTTPIMG_Hooks.CompassPicture() : nullptr;
    if (compass != nullptr && !compass->isNull()) {
        IMG_SaveBitmap(c->sz511FilePath, *compass, UConfig.ScreenCapture.JpegQuality);
    }
    return 0;
}

}  // namespace

bool HTTPIMG_IsImageName(const char* name)
{
    return name != nullptr && (IsCaptureName(name) || IsLegendName(name) || IsCompassName(name));
}

int HTTPIMG_OnRequest(T_HTTP_CONNECTION* connection, const char* name, int event)
{
    if (connection == nullptr || name == nullptr) return 0;
    // Tested before the event filter because the capture also needs event 6. ServeCapture takes
    // any other event as a new request and counts a user for it.
    if (IsCaptureName(name)) return ServeCapture(connection, event);
    if (event != 2) return 0;
    if (IsLegendName(name)) return ServeLegend(connection);
    if (IsCompassName(name)) return ServeCompass(connection);
    return 0;
}

int HTTPIMG_CurrentCaptureSlot()
{
    return g_slots.Current;
}

void HTTPIMG_ResetCaptureSlots()
{
    // Clears Captured as well, so the next request captures whatever the age limit.
    g_slots = T_CaptureSlots{};
}
