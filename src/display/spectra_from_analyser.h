// The spectrum records from analyser output live in analysis/spectra_from_analyser.h. This
// header stays only for the analysis driver (app/), which includes it until it moves into
// analysis/ itself; new code includes the analysis header.
#pragma once

#include "analysis/spectra_from_analyser.h"
