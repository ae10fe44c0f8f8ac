// The response records of the two FFT filters and their reset to the default response.
#include "dsp/fft_filter_response.h"

#include <algorithm>
#include <cstring>

#include "dsp/fft_filter_config.h"

T_FftFilterResponse FftFilterResponses[2];

void FFTFILT_InitResponse(T_FftFilterResponse* response, int k, const T_FftFiltersConfig& settings)
{
    if (response == nullptr || k < 0 || k >= CFG_NUM_FFT_FILTERS) return;
    std::memset(response, 0, sizeof *response);
    const int32_t fftSize = settings.Filter[k].FilterFftSize;
    response->FftSize = fftSize;
    // An FFT size beyond the largest one (a hand-edited file) must not make the point count
    // reach past the curves, where the saver and the filter would read.
    const int64_t points = static_cast<int64_t>(fftSize) + 1;
    response->NumPoints =
        static_cast<int32_t>(std::clamp<int64_t>(points, 0, FFTFILT_MAX_RESPONSE_POINTS));
    // The default passes the lowest eighth of the points.
    const int32_t passEnd = response->NumPoints / 8;
    for (int32_t i = 0; i < FFTFILT_MAX_RESPONSE_POINTS; ++i) {
        response->ResponseRe[i] = i < passEnd ? 1.0f : 0.0f;
        response->LimiterThrsh[i] = 1.0f;
    }
}
