// Setting the PC's clock from the GPS receiver's fix, as the main timer asks in every cycle:
// only when the user allows it, not again within 5 s of an attempt, and never after the system
// refused (until the decoder starts over).
#pragma once

// The difference (s) that setting the clock from GPS takes off the system time: the sample-rate
// calibrator's while its reference is under 10 s old, else the fix's. False when that
// difference exceeds 600 s plus the seconds added (a clock so far off is left alone).
bool GPS_ClockCorrection(double calibratorDifference, double calibratorReferenceAge, double fixDifference,
                         double secondsAdded, double* correction);

// One cycle of the main timer: sets the system clock from a valid fix when it is due.
void GPS_SynchroniseSystemClock();
