// The main timer's answer to what an ExtIO receiver library announces through its callback:
// its hardware rate changed, or it asks to be stopped or started.
#pragma once

// Serves the input library's notices (main thread, first step of the housekeeping).
void SOUND_ServeExtIoNotices();
