// The analysed stream's connection log and status on the main timer: the messages that any
// thread queued go into the web-stream window's log, and the window's status shows the input
// stream as the sound thread reads it.
#pragma once

// The main timer's step; does nothing while the user paused the log.
void SOUND_ServeStreamLog();
