// The analysis input's record.
#include "media/analysis_input_record.h"

T_AudioFileParams AudioFileParams{};
double FileAnalysisLineInterval = 0.0;
int32_t AnalysisArbitraryTimeStamp = 0;
