// The DCF77/HBG/MSF decoder: carrier resonator and amplitudes, pulse and gap lengths, second
// marks with their flywheel, minute marks, and the checked decoding of a minute.
#include "references/time_signal_decoder.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "config/user_config.h"
#include "dsp/time_base.h"
#include "util/date_time.h"

// Recovers time of day from a sampled time-signal carrier. Each sample passes a resonator and
// feeds two power averages, one slow and one fast; about every millisecond their comparison gives
// a high or low state. Those states are debounced and timed into pulses and gaps, which become
// bits, second edges and minute marks. A minute mark checks and decodes the collected bits. The
// sound thread does this on its working copies and publishes the results, so readers take whole
// copies; a reset is just requested and carried out at the next chunk.
T_DCF77_Decoder DCF77_Decoder;
// While unknown, minute marks are noted but no time is decoded. DecodePulse settles the type at
// the first marker typical of one signal after kTypeDecisionBlocks.
int32_t DCF77_SignalType = DCF77_SIGNAL_UNKNOWN;
int32_t DCF77_MinuteBits[60];
// Second bit of each second, set for pulses of 0.25 s or more; DecodeMsf reads its parity and
// summer time bits here.
int32_t DCF77_MinuteBBits[60];

namespace {

constexpr double kSqrt2 = 1.4142135;
// Counted since the last reset; at about 1000 blocks per second this is some 100 seconds.
constexpr int32_t kTypeDecisionBlocks = 100000;

T_DCF77_Time Working{};                   // the sound thread's copy
T_SeqLocked<T_DCF77_Time> PublishedTime;  // what readers copy
std::atomic<bool> ResetRequested{false};

// The character stream: one writer (sound thread), one reader.
char Fifo[DCF77_FIFO_SIZE];
// Equal indices mean empty. One slot therefore stays unused, and DCF77_FIFO_SIZE - 1 characters
// fit.
std::atomic<int> FifoHead{0};
std::atomic<int> FifoTail{0};

// Callers set the start and stop requests; ServeCalibration moves start on to running and stop on
// to stopped.
std::atomic<int> CalibrationState{DCF77_CAL_OFF};
T_DCF77_Calibration CalibrationWorking{};
T_SeqLocked<T_DCF77_Calibration> PublishedCalibration;

void Publish()
{
    PublishedTime.Write(Working);
}

void PutChar(char c)
{
    const int head = FifoHead.load(std::memory_order_relaxed);
    const int next = (head + 1) % DCF77_FIFO_SIZE;
    if (next == FifoTail.load(std::memory_order_acquire)) return;  // full: dropped
    Fifo[head] = c;
    // Release order makes the character visible before the new head, which the reader loads with
    // acquire.
    FifoHead.store(next, std::memory_order_release);
}

void DesignResonator(T_DCF77_Decoder& d, double fs, double f)
{
    const double bandwidth = 500.0;
    const double w = 2.0 * std::numbers::pi * f / fs;
    // Pole radius: the closer to 1, the narrower the band. Example: fs = 48000 gives 1 - 1500 /
    // 48000 = 0.96875.
    const double r = 1.0 - 3.0 * bandwidth / fs;
    const double cw = std::cos(w);
    // Scales the filter to a gain of about 1 at f. The divisor is 0 where cos w is 1, so f must
    // not be 0 or a multiple of fs.
    const double k = (1.0 - 2.0 * r * cw + r * r) / (2.0 - 2.0 * cw);
    d.a0 = 1.0 - k;
    d.a1 = 2.0 * (k - r) * cw;
    d.a2 = r * r - k;
    d.b1 = 2.0 * r * cw;
    d.b2 = -r * r;
}

// Restarts the pulse timing and empties the bits and the character stream. Filter state, amplitude
// rings, signal type and the last decoded time are kept, so the levels need not settle again.
void ServeReset(T_DCF77_Decoder& d)
{
    d.blockCounter = 0;
    d.blocksSinceHigh = 0;
    d.rawState = 0;
    d.integrator = 0;
    d.debounced = d.previousDebounced = 0;
    d.runLength = 0;
    d.edgeBlock = 0;
    d.secondReference = 0;
    d.minuteStart = 0;
    d.confidence = 0;
    d.secondInMinute = 0;
    // Differs from any running second, so the next block publishes at once.
    d.lastSecondOfMinute = -1;
    std::memset(DCF77_MinuteBits, 0, sizeof DCF77_MinuteBits);
    std::memset(DCF77_MinuteBBits, 0, sizeof DCF77_MinuteBBits);
    FifoTail.store(FifoHead.load());
}

// --- Checked decoding of a minute ---

// The weighted sum of bits [first, first + count); false when a BCD digit exceeds 9.
bool Bcd(const int32_t* bits, int first, const int* weights, int count, int* value)
{
    // Units and tens are summed apart so that an impossible digit shows: bits 8, 2 and 1 make 11
    // and fail, while 40, 8 and 1 give 49.
    int units = 0, tens = 0;
    for (int i = 0; i < count; ++i) {
        const int w = weights[i];
        if (bits[first + i] == 0) continue;
        if (w >= 10) tens += w / 10;
        else units += w;
    }
    *value = tens * 10 + units;
    return units <= 9 && tens <= 9;
}

int Parity(const int32_t* bits, int first, int last)
{
    int p = 0;
    for (int i = first; i <= last; ++i) p ^= bits[i] & 1;
    return p;
}

bool DecodeDcf77(T_DCF77_Time* t)
{
    const int32_t* b = DCF77_MinuteBits;
    // Even parity over minute, hour and date, each with its parity bit.
    if (Parity(b, 21, 28) != 0 || Parity(b, 29, 35) != 0 || Parity(b, 36, 58) != 0) return false;
    static const int kMinute[7] = {1, 2, 4, 8, 10, 20, 40};
    static const int kHour[6] = {1, 2, 4, 8, 10, 20};
    static const int kWeekday[3] = {1, 2, 4};
    static const int kMonth[5] = {1, 2, 4, 8, 10};
    static const int kYear[8] = {1, 2, 4, 8, 10, 20, 40, 80};
    int minute, hour, day, weekday, month, year;
    if (!Bcd(b, 21, kMinute, 7, &minute) || !Bcd(b, 29, kHour, 6, &hour) || !Bcd(b, 36, kHour, 6, &day) ||
        !Bcd(b, 42, kWeekday, 3, &weekday) || !Bcd(b, 45, kMonth, 5, &month) || !Bcd(b, 50, kYear, 8, &year))
        return false;
    // Bit 17 alone gives 2 (summer time) and bit 18 alone gives 1; both or neither give 3 or 0 and
    // fail the check below.
    const int zone = 2 * b[17] + b[18];
    if (minute > 59 || hour > 23 || day < 1 || day > 31 || weekday < 1 || weekday > 7 || month < 1 || month > 12 ||
        zone < 1 || zone > 2)
        return false;
    // Stored after all checks have passed, so a refused minute leaves the caller's structure as it
    // was.
    t->timeZoneHours = zone;
    t->minute = minute;
    t->hour = hour;
    t->day = day;
    t->weekday = weekday;
    t->month = month;
    t->year = 2000 + year;
    return true;
}

// MSF sends its fields most significant bit first.
bool MsbBcd(const int32_t* bits, int first, const int* weights, int count, int* value)
{
    // Weights and bits are reversed together, so each bit keeps its own weight. Both arrays hold 8
    // entries, which limits count to 8.
    int reversed[8];
    int32_t rb[8];
    for (int i = 0; i < count; ++i) {
        reversed[i] = weights[count - 1 - i];
        rb[i] = bits[first + count - 1 - i];
    }
    return Bcd(rb, 0, reversed, count, value);
}

bool DecodeMsf(T_DCF77_Time* t)
{
    const int32_t* a = DCF77_MinuteBits;
    const int32_t* b = DCF77_MinuteBBits;
    // Odd parity: each group of A bits together with its B parity bit.
    if ((Parity(a, 17, 24) ^ b[54]) != 1 || (Parity(a, 25, 35) ^ b[55]) != 1 || (Parity(a, 36, 38) ^ b[56]) != 1 ||
        (Parity(a, 39, 51) ^ b[57]) != 1)
        return false;
    static const int kYear[8] = {80, 40, 20, 10, 8, 4, 2, 1};
    static const int kMonth[5] = {10, 8, 4, 2, 1};
    static const int kDay[6] = {20, 10, 8, 4, 2, 1};
    static const int kWeekday[3] = {4, 2, 1};
    static const int kHour[6] = {20, 10, 8, 4, 2, 1};
    static const int kMinute[7] = {40, 20, 10, 8, 4, 2, 1};
    int year, month, day, weekday, hour, minute;
    if (!MsbBcd(a, 17, kYear, 8, &year) || !MsbBcd(a, 25, kMonth, 5, &month) || !MsbBcd(a, 30, kDay, 6, &day) ||
        !MsbBcd(a, 36, kWeekday, 3, &weekday) || !MsbBcd(a, 39, kHour, 6, &hour) || !MsbBcd(a, 45, kMinute, 7, &minute))
        return false;
    // Weekday 0 is valid here, unlike in DecodeDcf77, where the days run from 1 to 7.
    if (minute > 59 || hour > 23 || day < 1 || day > 31 || weekday > 6 || month < 1 || month > 12) return false;
    t->timeZoneHours = b[58] != 0 ? 1 : 0;  // British summer time
    t->year = 2000 + year;
    t->month = month;
    t->day = day;
    t->weekday = weekday;
    t->hour = hour;
    t->minute = minute;
    return true;
}

// Pairs the decoded time with the number of samples processed so far. The start pair stays fixed
// while the latest one moves on, so the two differences give samples per second. Runs at edges
// that fit the expected second, while the decoded time is plausible.
void ServeCalibration(T_DCF77_Decoder& d)
{
    const int state = CalibrationState.load();
    if (state == DCF77_CAL_OFF || state == DCF77_CAL_STOPPED || Working.pcTimeOfSecond <= 0.0) return;
    // The zone is taken off the hour to get UTC, so shortly after midnight the conversion receives
    // an hour of -1 or -2.
    CalibrationWorking.latestTime = UTL_DateTimeToUnix(Working.year, Working.month, Working.day,
                                                       Working.hour - Working.timeZoneHours, Working.minute,
                                                       Working.second);
    CalibrationWorking.latestCount = d.samplesSeen;
    if (state == DCF77_CAL_START) {
        CalibrationWorking.startCount = CalibrationWorking.latestCount;
        CalibrationWorking.startTime = CalibrationWorking.latestTime;
        CalibrationState.store(DCF77_CAL_RUNNING);
    } else if (state == DCF77_CAL_STOP) {
        CalibrationState.store(DCF77_CAL_STOPPED);
    }
    PublishedCalibration.Write(CalibrationWorking);
}

// Starts a new minute at the current second reference and decodes the bits of the one just ended.
// The counter is cleared either way, so bits are collected afresh from this mark.
void MinuteMark(T_DCF77_Decoder& d, int32_t t700, int32_t t1000)
{
    // Only a full minute of bits since the last mark can be decoded: a mark that comes early
    // (a lost second looks like the minute's missing pulse) has bits of two minutes.
    const bool fullMinute = d.secondInMinute >= 59;
    d.secondInMinute = 0;
    while (d.blockCounter - d.secondReference > t700) d.secondReference += t1000;
    d.minuteStart = d.secondReference;
    // Starts as a copy, so fields that the decoders don't set, such as pcTimeOfSecond and
    // updateCount, carry over.
    T_DCF77_Time decoded = Working;
    bool ok = false;
    if (fullMinute && (DCF77_SignalType == DCF77_SIGNAL_DCF77 || DCF77_SignalType == DCF77_SIGNAL_HBG))
        ok = DecodeDcf77(&decoded);
    else if (fullMinute && DCF77_SignalType == DCF77_SIGNAL_MSF)
        ok = DecodeMsf(&decoded);
    if (ok) {
        Working = decoded;
        Working.second = 0;
        Working.decodeState = Working.year < 2004 ? DCF77_DECODE_OLD_YEAR : DCF77_DECODE_PLAUSIBLE;
    } else if (DCF77_SignalType != DCF77_SIGNAL_UNKNOWN) {
        // A minute that fails its checks replaces nothing and marks the time unusable.
        Working.decodeState = DCF77_DECODE_NONE;
    }
    // Counts every mark, decoded or not, so readers also notice that a time has become unusable.
    ++Working.updateCount;
    Publish();
}

// Runs once per block. It debounces the state, classifies the pulse or gap that has just ended,
// steers the expected second by the edges and advances the second count. At 1000 blocks per second
// the limits are 20, 150, 700 and 1000 blocks.
void DecodePulse(T_DCF77_Decoder& d, bool high, double pcTime)
{
    const double q = d.blockRate;
    const double t20 = 0.02 * q, t150 = 0.15 * q, t700 = 0.7 * q;
    const int32_t t1000 = static_cast<int32_t>(q);
    ++d.blockCounter;
    if (high) d.blocksSinceHigh = 0;
    ++d.blocksSinceHigh;
    // A high block holds the state high for about 20 ms, so short dropouts don't count as the
    // start of a pulse.
    if (d.blocksSinceHigh <= t20) {
        ++d.integrator;
        // The integrator must travel from one limit past the other before the debounced state
        // changes, about 41 blocks at 1000 per second; shorter disturbances are absorbed.
        if (d.integrator > t20) {
            d.integrator = static_cast<int32_t>(t20);
            d.debounced = 1;
        }
        d.rawState = 1;
    } else {
        --d.integrator;
        if (d.integrator < -t20) {
            d.integrator = static_cast<int32_t>(-t20);
            d.debounced = 0;
        }
        if (d.rawState == 1) {
            // The edge is noted when the raw state drops, before the debounced state follows, so
            // the debouncing delay doesn't enter the second timing.
            d.edgeBlock = d.blockCounter;
            d.edgeFlag.store(1);
        }
        d.rawState = 0;
    }

    if (d.debounced == d.previousDebounced) {
        ++d.runLength;
    } else {
        const int32_t n = d.runLength;
        char c = 0;
        if (d.debounced == 1) {
            // A reduced-carrier pulse of n blocks ended.
            if (n >= t150) {
                const bool dcf = DCF77_SignalType == DCF77_SIGNAL_DCF77 || DCF77_SignalType == DCF77_SIGNAL_HBG;
                // DCF77 and HBG mark the minute by a missing pulse, so a long pulse is still a 1.
                // Otherwise 0.45 s or more is a minute marker, which fits the half-second pulse of
                // MSF.
                if (dcf || n < 3.0 * t150) {
                    c = '1';
                } else {
                    c = 'm';
                    if (DCF77_SignalType == DCF77_SIGNAL_UNKNOWN && d.blockCounter > kTypeDecisionBlocks)
                        DCF77_SignalType = DCF77_SIGNAL_MSF;
                }
            } else {
                c = '0';
            }
            // If minute marks are missed the count runs past 59, and such pulses must not be
            // written behind the arrays.
            if (c != 'm' && d.secondInMinute >= 0 && d.secondInMinute < 60) {
                DCF77_MinuteBits[d.secondInMinute] = c == '1' ? 1 : 0;
                DCF77_MinuteBBits[d.secondInMinute] = n >= 0.25 * q ? 1 : 0;
            }
            if (c == 'm') MinuteMark(d, static_cast<int32_t>(t700), t1000);
        } else {
            // A full-carrier gap of n blocks ended: a pulse begins at the edge.
            if (d.secondReference == 0) {
                d.secondReference = d.edgeBlock;
            } else {
                const int32_t diff = d.edgeBlock - d.secondReference;
                const int32_t ad = diff < 0 ? -diff : diff;
                if (ad >= t20) {
                    // Stray edges first use up confidence: at 100 it takes a hundred of them
                    // before the next one moves the reference.
                    if (d.confidence > 0) --d.confidence;
                    else d.secondReference = d.edgeBlock;
                } else {
                    // The nearer the edge, the higher the goal: 5 blocks off aims at 95.
                    // Confidence moves one step per edge.
                    const int32_t goal = 100 - ad;
                    if (d.confidence > goal && d.confidence > 0) --d.confidence;
                    else if (d.confidence < goal && d.confidence < 100) ++d.confidence;
                    // An eighth of the error plus one block: 16 blocks off moves the reference by
                    // 3. The extra block corrects errors below 8, where the division gives 0.
                    d.secondReference += diff / 8;
                    if (d.secondReference < d.edgeBlock) ++d.secondReference;
                    else if (d.secondReference > d.edgeBlock) --d.secondReference;
                    if (Working.decodeState == DCF77_DECODE_PLAUSIBLE) ServeCalibration(d);
                }
            }
            // A full second without a pulse. The reference was adjusted above first, since the
            // minute's start is taken from it.
            if (n >= t1000) {
                c = 'm';
                if (DCF77_SignalType == DCF77_SIGNAL_UNKNOWN && d.blockCounter > kTypeDecisionBlocks)
                    DCF77_SignalType = DCF77_SIGNAL_DCF77;
                MinuteMark(d, static_cast<int32_t>(t700), t1000);
            }
        }
        d.runLength = 0;
        if (c != 0) PutChar(c);
        d.previousDebounced = d.debounced;
    }

    // Flywheel: 0.7 s into a second the reference jumps to the next expected edge, so seconds
    // count on when pulses are lost. Example: reference 10000 becomes 11000 at block 10701, and an
    // edge at 11003 is then 3 late.
    if (d.blockCounter - d.secondReference > t700) {
        d.secondReference += t1000;
        ++d.secondInMinute;
    }
    // Counted from the minute's start and not wrapped, so it exceeds 59 when a mark is missed.
    const int32_t second = static_cast<int32_t>((d.blockCounter - d.minuteStart) / (t1000 > 0 ? t1000 : 1));
    if (second != d.lastSecondOfMinute) {
        d.lastSecondOfMinute = second;
        Working.second = second;
        Working.pcTimeOfSecond = pcTime;
        // Without a plausible time the second is still published, but the count doesn't tell
        // readers of a new time.
        if (Working.decodeState == DCF77_DECODE_PLAUSIBLE) ++Working.updateCount;
        Publish();
    }
}

// Adds a sample's power to a measurement of `length` samples; a finished one puts its RMS into
// the ring (keeping the ring's running sum) and starts anew. True when one finished.
bool AddPower(double p, int32_t length, double* ring, int size, int32_t& index, double& sum, double& power,
              int32_t& samples)
{
    power += p;
    if (++samples < length) return false;
    // Divides by the samples really taken, which can exceed length if the sampling rate has
    // dropped meanwhile.
    const double rms = std::sqrt(power / samples);
    index %= size;
    // Exchanging the old entry for the new one in the sum saves adding up the ring each time.
    sum += rms - ring[index];
    ring[index] = rms;
    index = (index + 1) % size;
    power = 0.0;
    samples = 0;
    return true;
}

double TimeOf(const T_DCF77_Time& t)
{
    return UTL_DateTimeToUnix(t.year, t.month, t.day, t.hour - t.timeZoneHours, t.minute, t.second);
}

}  // namespace

void DCF77_ProcessSamples(const float* samples, const T_ChunkInfo* ci)
{
    if (samples == nullptr || ci == nullptr) return;
    T_DCF77_Decoder& d = DCF77_Decoder;
    // Reads and clears the request in one step, so one made meanwhile isn't lost.
    if (ResetRequested.exchange(false)) ServeReset(d);
    const double fs = ci->PrecSamplingRate;
    const int n = ci->NrOfSamplePoints;
    // The negated test also refuses a rate that is not a number.
    if (!(fs >= 1.0) || n <= 0) return;
    // Redone per chunk, so a changed sampling rate or centre frequency takes effect without a
    // restart.
    DesignResonator(d, fs, UConfig.DCF77F_center);
    const int32_t perSecond = static_cast<int32_t>(fs);
    // About 1 ms, rounded to whole samples: 48000 gives 48 and 44100 gives 44. The true block
    // rate, 1002.27 in the second case, is kept so that the pulse limits stay right in time.
    const int32_t blockLength = (perSecond + 500) / 1000;
    d.blockRate = fs / (blockLength > 0 ? blockLength : 1);
    const long double chunkTime = ci->UnixTime;
    for (int i = 0; i < n; ++i) {
        const double x = samples[i];
        const double y = d.a0 * x + d.a1 * d.x1 + d.a2 * d.x2 + d.b1 * d.y1 + d.b2 * d.y2;
        d.x2 = d.x1;
        d.x1 = x;
        d.y2 = d.y1;
        d.y1 = y;
        const double p = y * y;
        AddPower(p, perSecond, d.secondRms, 10, d.secondIndex, d.secondSum, d.secondPower, d.secondSamples);
        if (AddPower(p, blockLength, d.blockRms, 100, d.blockIndex, d.blockSum, d.blockPower, d.blockSamples)) {
            d.samplesSeen += blockLength;
            // Relative to the ten-second average, so detection doesn't depend on the reception
            // level.
            const double threshold = 0.7 * DCF77_GetLongTermAmplitude();
            DecodePulse(d, DCF77_GetShortTermAmplitude() > threshold, static_cast<double>(chunkTime + i / fs));
        }
    }
}

void DCF77_ResetDecoder(T_DCF77_Decoder* /*decoder*/)
{
    ResetRequested.store(true);
}

T_DCF77_Time DCF77_ReadTime()
{
    return PublishedTime.Read();
}

bool DCF77_GetDecodedTime(double* unixTime)
{
    const T_DCF77_Time t = PublishedTime.Read();
    if (t.year == 0 || t.decodeState == DCF77_DECODE_NONE) return false;
    double age = TIM_GetCurrentUnixTime() - t.pcTimeOfSecond;
    // Time since the last second began is added to it. If that is negative or above 10 s, the last
    // decoded second is returned without extrapolation.
    if (age < 0.0 || age > 10.0) age = 0.0;
    if (unixTime != nullptr) *unixTime = TimeOf(t) + age;
    return true;
}

char DCF77_ReadDecodedChar()
{
    const int tail = FifoTail.load(std::memory_order_relaxed);
    // The 0 for an empty stream is unambiguous, because DecodePulse doesn't queue a 0.
    if (tail == FifoHead.load(std::memory_order_acquire)) return 0;
    const char c = Fifo[tail];
    FifoTail.store((tail + 1) % DCF77_FIFO_SIZE, std::memory_order_release);
    return c;
}

double DCF77_GetLongTermAmplitude()
{
    // Mean of ten one-second RMS values, times the root of 2 to give the peak amplitude of a sine.
    return DCF77_Decoder.secondSum / 10.0 * kSqrt2;
}

double DCF77_GetShortTermAmplitude()
{
    // The same over 100 blocks, about the last tenth of a second.
    return DCF77_Decoder.blockSum / 100.0 * kSqrt2;
}

void DCF77_SetCalibrationState(int state)
{
    // A request takes effect at the next accepted second edge with a plausible time, so the state
    // may stay at start or stop for a while.
    CalibrationState.store(state);
}

int DCF77_GetCalibrationState()
{
    return CalibrationState.load();
}

T_DCF77_Calibration DCF77_ReadCalibration()
{
    return PublishedCalibration.Read();
}
