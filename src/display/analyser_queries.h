// The analyser queries live in analysis/analyser_queries.h. This header stays only for the
// analysis driver and the channel spectrum (app/), which include it until they move into
// analysis/ themselves; new code includes the analysis header.
#pragma once

#include "analysis/analyser_queries.h"
