// Total processor load of the machine, from the kernel's counters in /proc/stat.
// Main thread only: the counts of the previous call are kept here.
#pragma once

// Load of all processors since the previous call, 0..1 (1 when no time has passed);
// the first call measures since system start. -1 when the counters cannot be read.
double UTL_GetCpuLoad();

// Reads the counters from another file in the format of /proc/stat (for tests); null
// returns to /proc/stat. Also forgets the counts of the previous call.
void UTL_SetCpuStatFile(const char* path);
