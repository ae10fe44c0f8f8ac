// The long-term average lives in analysis/long_term_average.h. This header stays only for the
// channel spectrum (app/), which includes it until it moves into analysis/ itself; new code includes the analysis header.
#pragma once

#include "analysis/long_term_average.h"
