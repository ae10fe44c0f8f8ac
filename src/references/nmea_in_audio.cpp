// Reading a GPS receiver's NMEA text back from the audio: 8N1 serial characters between the
// second pulses, sliced after the signal's lost DC level is restored, then parsed into the fix.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "references/pulse_detector.h"

namespace {

// These ids share StatusId with the ones pulse_detector.cpp numbers from 1 to 8. Starting at 40
// keeps the two sets apart; with an equal id, a new fault would look like the old one and its text
// would not be written.
enum NmeaStatusId { kIdTooFewSamples = 40, kIdTooLow };

void SetNmeaStatus(T_PULSE_DETECTOR* d, int id, const char* text)
{
    d->StatusCode = 5;
    if (d->StatusId == id) return;
    d->StatusId = id;
    std::snprintf(d->StatusText, sizeof d->StatusText, "%s", text);
    ++d->StatusChangeCount;
}

// The restored signal at a fractional position, by the cubic through its four neighbours.
double ReadAt(T_PULSE_DETECTOR* d, const float* b, double p, int end)
{
    const int i = static_cast<int>(std::floor(p));
    // The cubic needs one sample before the position and two after it. Nearer to either end the
    // plain sample at i is returned, and outside the data 0.0, which the slicer reads as low.
    if (i < 1 || i + 2 >= end) return (i >= 0 && i < end) ? b[i] : 0.0;
    PULSEDET_CubicInit(d->Cubic, b[i - 1], b[i], b[i + 1], b[i + 2]);
    return PULSEDET_CubicValue(d->Cubic, p - i);
}

}  // namespace

// Works through samples a to b of x in passes that build on each other: quiet start, amplitude,
// polarity, level restoration, characters, sentences. It returns 1 only if an RMC or GGA sentence
// left both the time and the date valid in the fix. Any other sentence may still change the fix,
// but the result stays 0.
int PULSEDET_DecodeNmea(T_PULSE_DETECTOR* d, const float* x, double pulseTime, int a, int b)
{
    const double T = d->SamplePeriod, bit = d->NmeaBitPeriod;
    if (!(bit > T && T > 0.0) || b - a <= 999 || x == nullptr || d->SerialBuffer == nullptr) return 0;
    // q is the number of samples per bit: 48000 Hz with 4800 bit/s gives 10. It need not be whole,
    // which is why the sample points further down are fractional.
    const double q = bit / T;
    if (q < 2.0) {
        SetNmeaStatus(d, kIdTooFewSamples, "Too few samples per bit, can't decode NMEA !");
        return 0;
    }
    b = std::min(b, d->L);
    // Quiet start.
    const double k = std::max(0.25 * d->UpperThreshold, -0.25 * d->LowerThreshold);
    int i0 = a;
    while (i0 < b && std::fabs(x[i0]) >= k) ++i0;
    // Amplitude: rises above 1.1 k followed by falls below 0.9 k.
    {
        const double hc = 0.01 / (T + 0.01);
        double lp = 0.0, hp = 0.0, prev = 0.0, largest = 0.0;
        int rises = 0;
        bool high = false;
        double amplitude = 0.0;
        for (int i = i0; i < b - 20; ++i) {
            lp += (x[i] - lp) * 0.5;
            hp = (hp + lp - prev) * hc;
            prev = lp;
            const double out = hp < 0.0 ? hp * 0.25 : hp;
            // The first 200 samples only settle the two filters. Their start-up transient would
            // otherwise be taken for the largest peak.
            if (i - i0 < 200) continue;
            largest = std::max(largest, out);
            if (!high && out > 1.1 * k) high = true;
            if (high && out < 0.9 * k) {
                high = false;
                // The amplitude counts once 101 swings have gone above 1.1 k and back below 0.9 k.
                // With fewer it stays 0, and the test of s below then ends the decoding.
                if (++rises > 100) {
                    amplitude = largest;
                    break;
                }
            }
        }
        if (rises > 100) amplitude = largest;
        d->NmeaAmplitude = static_cast<float>(amplitude);
    }
    const double A = d->NmeaAmplitude;
    // Polarity from the first edge after the quiet start.
    double sign = 1.0;
    int scan = i0;
    {
        const double c = bit / (bit + T);
        double hp = 0.0, prev = x[a];
        for (int i = a; i < b; ++i) {
            hp = (hp + x[i] - prev) * c;
            prev = x[i];
            if (i < i0) continue;
            if (hp > k || hp < -k) {
                // An idle line is high and a start bit pulls it low, so a first edge that rises
                // means the signal is inverted. The sign turns it over, and all later passes can
                // take low as the start bit.
                sign = hp > k ? -1.0 : 1.0;
                if (i - 2 > i0) scan = i - 2;
                break;
            }
        }
    }
    const double s = 0.5 * A;
    if (d->ScopeHold == 0) d->SlicerLevel = s;
    if (s < 0.01) {
        SetNmeaStatus(d, kIdTooLow, "Amplitude of serial data too low !");
        return 0;
    }
    // Restoration of the idle level: the top of the signal is held at 1.01 A.
    float* r = d->SerialBuffer;
    const double top = 1.01 * A;
    std::fill(r, r + d->L, static_cast<float>(top));
    const double c = T / (T + 200.0 * bit);
    double bias = 0.0;
    for (int i = a; i < b; ++i) {
        if (d->L == 0) return 0;
        const double u = sign * x[i];
        const double v = u + bias;
        // The bias creeps towards the value that puts the idle level at top, with a time constant
        // of about 200 bits. Overshoot is corrected faster: with top at 0.505, a v of 0.605 takes
        // a further 0.025 off the bias at once. A v below zero raises it by a tenth of the depth.
        bias += (top - v) * c;
        if (v > top) bias -= (v - top) * 0.25;
        if (v < 0.0) bias -= v * 0.1;
        r[i] = static_cast<float>(u + bias);
        if (d->ScopeChannel == 4 && d->ScopeHold == 0 && d->PlotBuffer != nullptr) d->PlotBuffer[i] = r[i];
    }
    // Characters.
    char text[PULSEDET_MAX_NMEA_CHARS + 1];
    int count = 0;
    bool first = true;
    for (int i = std::max(scan, 2); i < b - 20;) {
        if (r[i] >= s) {
            ++i;
            continue;
        }
        if (first) {
            d->FirstStartBit = i;
            first = false;
        }
        double y[4];
        double mean = 0.0;
        for (int j = 0; j < 4; ++j) mean += r[i - 2 + j];
        mean /= 4.0;
        for (int j = 0; j < 4; ++j) y[j] = r[i - 2 + j] - mean;
        PULSEDET_CubicInit(d->Cubic, y[0], y[1], y[2], y[3]);
        // The root is where the signal crosses the mean of the four samples, counted from sample i
        // - 1. A root well outside the step between i - 1 and i is no start edge here, so the scan
        // moves on by one sample.
        const double g = PULSEDET_CubicRoot(d->Cubic);
        if (g < -0.2 || g > 1.2) {
            ++i;
            continue;
        }
        const double edge = i - 1 + g;
        // The first point is the middle of the start bit, the others follow one bit apart. With q
        // = 10 they lie 5, 15 and so on up to 95 samples after the edge, the last in the stop bit.
        double point = edge + 0.5 * q;
        int value = 0;
        bool good = true;
        for (int n = 0; n < 10; ++n, point += q) {
            const bool high = ReadAt(d, r, point, b) >= s;
            if (n == 0 && high) good = false;
            if (n >= 1 && n <= 8 && high) value |= 1 << (n - 1);
            if (n == 9 && !high) good = false;
        }
        point -= q;  // the last sample point, in the stop bit
        if (good && count < PULSEDET_MAX_NMEA_CHARS) text[count++] = static_cast<char>(value);
        d->LastCharPosition = static_cast<int>(point);
        // The scan goes on from the stop bit, a little back so that an early next start bit
        // is not missed.
        int next = static_cast<int>(point);
        for (int back = 0; back < 2 && next > 0 && r[next - 1] >= s; ++back) --next;
        // At least one sample of progress is forced here, so that the loop ends even if the step
        // back lands on the old position.
        i = std::max(next, i + 1);
    }
    text[count] = '\0';
    if (count > 0) GPS_WriteLogFile(text, count);
    int result = 0;
    char* cursor = text;
    char* const end = text + count;
    const auto parseAll = [&](T_GPS_FIX* fix, bool global) {
        while (cursor < end) {
            char* dollar = static_cast<char*>(std::memchr(cursor, '$', static_cast<size_t>(end - cursor)));
            if (dollar == nullptr) break;
            cursor = dollar;
            char* const start = cursor;
            const int kind = global ? GPS_ParseSentenceUnlockedWithRollover(&cursor, fix)
                                    : GPS_ParseNmeaSentence(&cursor, fix);
            // A rejected sentence ends the whole burst: what follows it in the text stays
            // unparsed, while the results of the sentences before it remain in the fix.
            if (kind < 1) {
                ++d->NmeaParseErrors;
                break;
            }
            char line[GPS_LINE_MAX + 1];
            const size_t n = std::min(static_cast<size_t>(cursor - start), sizeof line - 1);
            std::memcpy(line, start, n);
            line[n] = '\0';
            GPS_LogLine(line);
            if ((kind == GPS_SENTENCE_RMC || kind == GPS_SENTENCE_GGA) && fix->timeValid != 0 && fix->dateValid != 0) {
                result = 1;
                fix->arrivalTime = pulseTime;
            }
        }
    };
    // One writer covers the whole burst, so the shared fix is filled through the parser variant
    // that takes no lock itself.
    if (d->Fix == &GpsFix || d->Fix == nullptr) {
        T_GpsFixWriter writer;
        parseAll(&writer.Fix(), true);
    } else {
        parseAll(d->Fix, false);
    }
    return result;
}
