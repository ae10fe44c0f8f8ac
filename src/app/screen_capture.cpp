// Screen capture to a file.
#include "app/screen_capture.h"

#include <cstdio>

#include <QImage>

#include "app/main_graph.h"
#include "app/main_window.h"
#include "config/config_store.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/screen_capture.h"
#include "dsp/time_base.h"
#include "platform/instance_info.h"
#include "script/messages.h"
#include "util/date_time.h"
#include "util/image_files.h"

std::string APP_CaptureFilePath(const char* fileName)
{
    const std::string name = fileName != nullptr ? fileName : "";
    if (name.empty() || name[0] == '/' || InstanceInfo.StartDirectory.empty()) return name;
    const std::string& start = InstanceInfo.StartDirectory;
    return start.back() == '/' ? start + name : start + "/" + name;
}

void CaptureScreenToFile(T_MainWindow& form, const T_ScreenCaptureConfig* capture, const char* fileName,
                         int jpegQuality)
{
    ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG;  // the sequence number moved on
    APP_CatchUpGraph(form);
    QImage bitmap;
    if (SPECDISP_ComposeCapture(capture, &bitmap) != 0) {
        // Not the current directory: a file dialog may have changed it since.
        IMG_SaveBitmap(APP_CaptureFilePath(fileName).c_str(), bitmap, jpegQuality);
    }
    if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
        CLI_PrintTimedMessage(9, 0, "Captured Screen as \"%s\"", fileName != nullptr ? fileName : "");
    }
    char time[16];
    UTL_FormatTimeOfDay(TIM_GetCurrentUnixTime(), time, ':', sizeof time);
    char text[64];
    std::snprintf(text, sizeof text, "Captured at %s", time);
    SPECDISP_SetStatusMessage(APP_SLOT_CAPTURE | SPECDISP_STATUS_MAKE_CURRENT, text);
    SpecDispStatusLifetimeMs[APP_SLOT_CAPTURE] = APP_CAPTURE_STATUS_LIFETIME_MS;
    form.ShownEventSeconds = -1;  // the main loop writes its next-event text anew
}
