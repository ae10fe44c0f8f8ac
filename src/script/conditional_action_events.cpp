// The one-shot events of the conditional actions.
#include "script/conditional_action_events.h"

// Holds the raised events, their Seen copies and the line outcomes, all zero at start, so nothing
// counts as having happened yet. The atomic event can be read and cleared in one step.
int32_t InitEvent = 0;
int32_t TerminatingEvent = 0;
int32_t NewSpectrumEvent = 0;
int32_t NewStripEvent = 0;
int32_t RecordingStartedEvent = 0;
int32_t RecordingStoppedEvent = 0;
std::atomic<int32_t> ReplayStartedEvent{0};
int32_t InputFileRestartedFlag = 0;

int32_t InitEventSeen = 0;
int32_t TerminatingEventSeen = 0;
int32_t ReplayStartedEventSeen = 0;
int32_t NewSpectrumEventSeen = 0;
int32_t NewStripEventSeen = 0;
int32_t RecordingStartedEventSeen = 0;
int32_t RecordingStoppedEventSeen = 0;
int32_t ElseFlag = 0;
int32_t ContinuationFlag = 0;
