// Test signals of the reference tests: tones, MSK and chunks of them fed to a calibrator.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"
#include "references/references_test_support.h"
#include "references/time_signal_decoder.h"
#include "util/date_time.h"

namespace references_test {

constexpr double kPi = std::numbers::pi;

// Feeds count samples of signal(n) in chunks of chunkLength to consume(samples, chunk info).
inline void FeedChunks(int64_t count, int chunkLength, double rate, const std::function<float(int64_t)>& signal,
                       const std::function<void(float*, T_ChunkInfo*)>& consume, int64_t* counter = nullptr)
{
    std::vector<float> buffer(static_cast<size_t>(chunkLength));
    int64_t n0 = counter != nullptr ? *counter : 0;
    for (int64_t done = 0; done < count; done += chunkLength) {
        const int n = static_cast<int>(std::min<int64_t>(chunkLength, count - done));
        for (int i = 0; i < n; ++i) buffer[static_cast<size_t>(i)] = signal(n0 + i);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = n;
        ci.TotalSampleCounter = n0;
        ci.PrecSamplingRate = rate;
        ci.SampleValueRange = 1.0;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
        consume(buffer.data(), &ci);
        n0 += n;
    }
    if (counter != nullptr) *counter = n0;
}

// MSK with a carrier and bit rate, sampled at trueRate: the phase moves by +-pi/2 per bit.
class MskSource {
public:
    MskSource(double carrier, double bitRate, double trueRate, double amplitude)
        : carrier_(carrier), bitRate_(bitRate), rate_(trueRate), amplitude_(amplitude)
    {
    }
    float operator()(int64_t n)
    {
        const double t = n / rate_;
        const int64_t bit = static_cast<int64_t>(std::floor(t * bitRate_));
        while (bitIndex_ < bit) {
            // Bits from a fixed pseudo-random sequence; the phase at each bit start.
            state_ = state_ * 1103515245u + 12345u;
            phaseAtBit_ += ((bitValue_ ? 1.0 : -1.0) * kPi / 2.0);
            bitValue_ = ((state_ >> 16) & 1u) != 0;
            ++bitIndex_;
        }
        const double within = t - bit / bitRate_;
        const double phase = phaseAtBit_ + (bitValue_ ? 1.0 : -1.0) * kPi / 2.0 * within * bitRate_;
        return static_cast<float>(amplitude_ * std::cos(2.0 * kPi * carrier_ * t + phase));
    }

private:
    double carrier_, bitRate_, rate_, amplitude_;
    int64_t bitIndex_ = 0;
    double phaseAtBit_ = 0.0;
    bool bitValue_ = true;
    uint32_t state_ = 12345u;
};

}  // namespace references_test

namespace references_test {

// The sine integral Si(x): its series near 0, its asymptotic form further out.
inline double SineIntegral(double x)
{
    const double a = std::fabs(x);
    double r;
    if (a < 20.0) {
        double term = a, sum = a;
        for (int k = 1; k < 80; ++k) {
            term *= -a * a / ((2.0 * k) * (2.0 * k + 1.0));
            sum += term / (2.0 * k + 1.0);
            if (std::fabs(term) < 1e-18 * std::fabs(sum)) break;
        }
        r = sum;
    } else {
        const double i2 = 1.0 / (a * a);
        const double f = (1.0 - 2.0 * i2 * (1.0 - 12.0 * i2 * (1.0 - 30.0 * i2 * (1.0 - 56.0 * i2)))) / a;
        const double g = i2 * (1.0 - 6.0 * i2 * (1.0 - 20.0 * i2 * (1.0 - 42.0 * i2 * (1.0 - 72.0 * i2))));
        r = kPi / 2.0 - f * std::cos(a) - g * std::sin(a);
    }
    return x < 0.0 ? -r : r;
}

// A GPS receiver's second pulses (10 ms, their edges band-limited to 0.45 of the sample rate, so
// they ring as a sound card's anti-alias filter leaves them) and, optionally, its NMEA text at 9600 bit/s 8N1 on the same
// channel, starting 100 ms after each pulse with the RMC, GGA, GSA and GSV of that pulse's second. The
// line passes the sound card's coupling capacitor (a 5-Hz high-pass).
class GpsAudioSource {
public:
    GpsAudioSource(double trueRate, double gpsTimeOfSample0, bool withNmea, bool inverted)
        : rate_(trueRate), t0_(gpsTimeOfSample0), nmea_(withNmea), sign_(inverted ? -1.0 : 1.0)
    {
    }

    double GpsTime(int64_t n) const { return t0_ + n / rate_; }

    float operator()(int64_t n)
    {
        const double t = GpsTime(n);
        const double second = std::floor(t);
        const double tau = t - second;
        const double w = 2.0 * kPi * 0.45 * rate_;
        const auto edge = [&](double x) { return 0.5 + SineIntegral(w * x) / kPi; };
        double pps = kPps * (edge(tau) - edge(tau - 0.010));
        pps += kPps * edge(tau - 1.0);  // the next pulse's rising edge
        double line = kSerial;
        if (nmea_) line = SerialLevel(static_cast<int64_t>(second), tau) ? kSerial : -kSerial;
        // The coupling capacitor.
        const double dt = 1.0 / rate_;
        const double rc = 1.0 / (2.0 * kPi * 5.0);
        hp_ = rc / (rc + dt) * (hp_ + line - lastLine_);
        lastLine_ = line;
        return static_cast<float>(sign_ * (pps + hp_));
    }

    // The sentences sent after the pulse of this GPS second.
    static std::string SentencesOf(int64_t second)
    {
        int32_t y, mo, d, h, mi;
        double s;
        UTL_UnixToDateTime(static_cast<double>(second), &y, &mo, &d, &h, &mi, &s);
        char rmc[120], gga[120];
        std::snprintf(rmc, sizeof rmc, "GPRMC,%02d%02d%02d.00,A,4807.038,N,01131.000,E,0.0,0.0,%02d%02d%02d,,,A", h, mi,
                      static_cast<int>(s), d, mo, y % 100);
        std::snprintf(gga, sizeof gga, "GPGGA,%02d%02d%02d.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", h, mi,
                      static_cast<int>(s));
        return Sentence(rmc) + "\r\n" + Sentence(gga) + "\r\n" +
               Sentence("GPGSA,A,3,05,12,19,25,29,31,,,,,,,1.62,0.90,1.31") + "\r\n" +
               Sentence("GPGSV,2,1,08,05,42,080,38,12,55,251,41,19,21,310,33,25,62,145,44") + "\r\n";
    }

private:
    static constexpr double kPps = 0.6;
    static constexpr double kSerial = 0.15;

    bool SerialLevel(int64_t second, double tau)
    {
        if (tau < 0.1) return true;
        if (second != cachedSecond_) {
            cachedSecond_ = second;
            cached_ = SentencesOf(second);
        }
        const int64_t bit = static_cast<int64_t>(std::floor((tau - 0.1) * 9600.0));
        const size_t index = static_cast<size_t>(bit / 10);
        if (index >= cached_.size()) return true;
        const int within = static_cast<int>(bit % 10);
        if (within == 0) return false;  // start bit
        if (within == 9) return true;   // stop bit
        return ((static_cast<unsigned char>(cached_[index]) >> (within - 1)) & 1u) != 0;
    }

    double rate_, t0_;
    bool nmea_;
    double sign_;
    double hp_ = 0.0;
    double lastLine_ = kSerial;
    int64_t cachedSecond_ = -1;
    std::string cached_;
};

// The DCF77 and MSF time signals: a carrier keyed by the minute codes (after the transmitters'
// published layouts), with noise, a broken bit or a missing second on request.
// Bits of one minute, A and B (B only for MSF).
struct MinuteCode {
    int a[60] = {};
    int b[60] = {};
};

inline void PutBcd(int* bits, int first, int value, const std::vector<int>& weights)
{
    // Weights as transmitted, in the order of the bits; each BCD digit filled from its
    // largest weight down.
    int tens = value / 10, units = value % 10;
    for (size_t i = 0; i < weights.size(); ++i) bits[first + static_cast<int>(i)] = 0;
    std::vector<size_t> order(weights.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return weights[x] > weights[y]; });
    for (size_t i : order) {
        const int w = weights[i];
        int& digit = w >= 10 ? tens : units;
        const int unit = w >= 10 ? w / 10 : w;
        if (digit >= unit) {
            digit -= unit;
            bits[first + static_cast<int>(i)] = 1;
        }
    }
}

inline int Ones(const int* bits, int first, int last)
{
    int n = 0;
    for (int i = first; i <= last; ++i) n += bits[i];
    return n;
}

// The code sent during the minute before `next` (local time), DCF77 (PTB) layout.
inline MinuteCode Dcf77Code(double nextLocal, int zone)
{
    MinuteCode c;
    int32_t y, mo, d, h, mi;
    double s;
    UTL_UnixToDateTime(nextLocal, &y, &mo, &d, &h, &mi, &s);
    const int weekday = static_cast<int>((static_cast<int64_t>(std::floor(nextLocal / 86400.0)) + 3) % 7) + 1;  // Monday 1
    int* a = c.a;
    a[17] = zone == 2;
    a[18] = zone == 1;
    a[20] = 1;
    PutBcd(a, 21, mi, {1, 2, 4, 8, 10, 20, 40});
    a[28] = Ones(a, 21, 27) & 1;
    PutBcd(a, 29, h, {1, 2, 4, 8, 10, 20});
    a[35] = Ones(a, 29, 34) & 1;
    PutBcd(a, 36, d, {1, 2, 4, 8, 10, 20});
    PutBcd(a, 42, weekday, {1, 2, 4});
    PutBcd(a, 45, mo, {1, 2, 4, 8, 10});
    PutBcd(a, 50, y % 100, {1, 2, 4, 8, 10, 20, 40, 80});
    a[58] = Ones(a, 36, 57) & 1;
    return c;
}

// The same for MSF (NPL layout): A bits most significant first, B bits with odd parities.
inline MinuteCode MsfCode(double nextLocal, bool bst)
{
    MinuteCode c;
    int32_t y, mo, d, h, mi;
    double s;
    UTL_UnixToDateTime(nextLocal, &y, &mo, &d, &h, &mi, &s);
    const int weekday = static_cast<int>((static_cast<int64_t>(std::floor(nextLocal / 86400.0)) + 4) % 7);  // Sunday 0
    int* a = c.a;
    int* b = c.b;
    PutBcd(a, 17, y % 100, {80, 40, 20, 10, 8, 4, 2, 1});
    PutBcd(a, 25, mo, {10, 8, 4, 2, 1});
    PutBcd(a, 30, d, {20, 10, 8, 4, 2, 1});
    PutBcd(a, 36, weekday, {4, 2, 1});
    PutBcd(a, 39, h, {20, 10, 8, 4, 2, 1});
    PutBcd(a, 45, mi, {40, 20, 10, 8, 4, 2, 1});
    for (int i = 53; i <= 58; ++i) a[i] = 1;
    b[54] = 1 - (Ones(a, 17, 24) & 1);
    b[55] = 1 - (Ones(a, 25, 35) & 1);
    b[56] = 1 - (Ones(a, 36, 38) & 1);
    b[57] = 1 - (Ones(a, 39, 51) & 1);
    b[58] = bst ? 1 : 0;
    return c;
}

class TimeSignal {
public:
    TimeSignal(bool msf, double startUtc, int zoneHours, double noise)
        : msf_(msf), start_(startUtc), zone_(zoneHours), noise_(0.0, noise)
    {
    }
    double Utc(int64_t n) const { return start_ + static_cast<double>(n) / kRate; }

    // Carrier level (1 full, 0.15 reduced) at a UTC time.
    double Level(double utc)
    {
        const double local = utc + zone_ * 3600.0;
        const double minuteStart = std::floor(local / 60.0) * 60.0;
        const int second = static_cast<int>(std::floor(local - minuteStart));
        const double tau = local - minuteStart - second;
        const int64_t minuteIndex = static_cast<int64_t>(minuteStart / 60.0);
        if (minuteIndex != cachedMinute_) {
            cachedMinute_ = minuteIndex;
            code_ = msf_ ? MsfCode(minuteStart + 60.0, zone_ == 1) : Dcf77Code(minuteStart + 60.0, zone_);
            if (minuteIndex == brokenMinute_) code_.a[brokenBit_] ^= 1;
        }
        if (minuteIndex == missingMinute_ && second == missingSecond_) return 1.0;
        if (!msf_) {
            if (second == 59) return 1.0;
            return tau < (code_.a[second] != 0 ? 0.2 : 0.1) ? kLow : 1.0;
        }
        if (second == 0) return tau < 0.5 ? kLow : 1.0;
        if (tau < 0.1) return kLow;
        if (tau < 0.2) return code_.a[second] != 0 ? kLow : 1.0;
        if (tau < 0.3) return code_.b[second] != 0 ? kLow : 1.0;
        return 1.0;
    }

    float operator()(int64_t n)
    {
        const double carrier = std::cos(2.0 * kPi * kCarrier * static_cast<double>(n) / kRate);
        return static_cast<float>(Level(Utc(n)) * carrier + noise_(random_));
    }

    // Breaks one bit of the minute whose local start is minuteStartLocal.
    void BreakBit(double minuteStartLocal, int bit)
    {
        brokenMinute_ = static_cast<int64_t>(minuteStartLocal / 60.0) - 1;  // sent the minute before
        brokenBit_ = bit;
    }
    void DropSecond(double minuteStartLocal, int second)
    {
        missingMinute_ = static_cast<int64_t>(minuteStartLocal / 60.0);
        missingSecond_ = second;
    }

    static constexpr double kRate = 12000.0;
    static constexpr double kCarrier = 2000.0;

private:
    static constexpr double kLow = 0.15;
    bool msf_;
    double start_;
    int zone_;
    std::mt19937 random_{77};
    std::normal_distribution<double> noise_;
    int64_t cachedMinute_ = -1;
    MinuteCode code_;
    int64_t brokenMinute_ = -1;
    int brokenBit_ = 0;
    int64_t missingMinute_ = -1;
    int missingSecond_ = -1;
};

// `seconds` of a clean DCF77 signal (CET) from `startUtc` on through the time-signal decoder,
// its decoded characters taken away.
inline void DecodeDcf77Signal(double startUtc, double seconds)
{
    TimeSignal signal(false, startUtc, 1, 0.05);
    FeedChunks(
        static_cast<int64_t>(seconds * TimeSignal::kRate), static_cast<int>(TimeSignal::kRate / 10), TimeSignal::kRate,
        [&](int64_t n) { return signal(n); },
        [&](float* samples, T_ChunkInfo* ci) {
            ci->UnixTime = signal.Utc(ci->TotalSampleCounter);
            DCF77_ProcessSamples(samples, ci);
        });
    while (DCF77_ReadDecodedChar() != 0) {
    }
}

}  // namespace references_test
