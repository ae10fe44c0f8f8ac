// The stream log's main-timer step.
#include "engine/stream_input_log.h"

#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/stream_log.h"
#include "media/webstream.h"

void SOUND_ServeStreamLog()
{
    // A paused log keeps the stream's messages waiting in the ring; the status goes on.
    if (!WEBSTREAM_IsLogPaused()) {
        APP_DrainStreamLog([](int flags, const char* text) { WEBSTREAM_Log(flags, text); });
    }
    // The status reads the stream's state and log, which the sound thread changes as it reads:
    // under its file lock, and only while someone can see the status.
    if (WEBSTREAM_IsFormVisible() && SOUND_InputFileOpening.load() == 0) {
        CSoundFileAccessLock lock;
        // The sound thread's re-open may have begun before the lock was had.
        if (SOUND_InputFileOpening.load() == 0) WEBSTREAM_UpdateStatus(&AnalysisInputFile);
    }
}
