// The one-shot events of the conditional actions and what the running pass sees of them. Any
// part of the program raises an event by setting its flag (the sound thread raises
// ReplayStartedEvent and InputFileRestartedFlag, hence the atomic); the main window's
// conditional-action pass takes each event into its "Seen" copy, which the interpreter's
// functions "initialising", "new_spectrum", "new_strip", "replay_started", "terminating",
// "else" and "continuation" read.
#pragma once

#include <atomic>
#include <cstdint>

// The events, 1 = happened since the previous pass.
extern int32_t InitEvent;
extern int32_t TerminatingEvent;
extern int32_t NewSpectrumEvent;
extern int32_t NewStripEvent;
extern int32_t RecordingStartedEvent;
extern int32_t RecordingStoppedEvent;
// An analysis input was (re)started: raised when an input is opened and by the sound thread
// when a looped input file starts again.
extern std::atomic<int32_t> ReplayStartedEvent;
// An input file started again; raised by the sound thread, served by the main timer.
extern int32_t InputFileRestartedFlag;

// What the running pass sees of its one-shot events (1 = happened since the previous pass),
// and the outcome of the line before the current one.
extern int32_t InitEventSeen;
extern int32_t TerminatingEventSeen;
extern int32_t ReplayStartedEventSeen;
extern int32_t NewSpectrumEventSeen;
extern int32_t NewStripEventSeen;
extern int32_t RecordingStartedEventSeen;
extern int32_t RecordingStoppedEventSeen;
extern int32_t ElseFlag;
extern int32_t ContinuationFlag;
