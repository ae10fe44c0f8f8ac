// Stand-ins for the parts of the spectrum display that are not built yet.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"
#include "util/graphics.h"

// --- What the main window starts, serves and ends of the display parts not built yet ---

class CSpectrumBuffer;
