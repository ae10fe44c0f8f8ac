// Black boxes whose hum filter takes its frequency from an interpreter expression: the circuit
// window's timer evaluates the expressions and hands every changed result to the running
// filter. Main thread only.
#pragma once

#include "config/blackbox_settings.h"

// One tick: for each black box with the hum filter on whose HumFiltFlags ask for the
// expression, evaluates HumFreqExpr against the two analysers' latest spectra. A result other
// than the interpreter's error value that differs from lastFrequencies[box] is stored there and
// given to the box's running hum filter. Returns the number of filters that got a frequency.
int CIRCUIT_FollowHumExpressions(double lastFrequencies[CFG_NUM_BLACKBOXES]);
