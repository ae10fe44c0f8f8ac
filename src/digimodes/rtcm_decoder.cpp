// RTCM SC-104 version 2 decoding: word sync, message assembly and the text of the messages.
#include "digimodes/rtcm_decoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMask30 = 0x3FFFFFFFu;
// Sits just above the 30 received bits, so a word carries its parity result along while the fields
// read from bits 29..0 stay unaffected.
constexpr uint32_t kParityFailed = 0x40000000u;

// Bit di (1..24) or Di (25..30) of a word held in bits 29..0.
inline uint32_t Bit(uint32_t w, int i)
{
    return (w >> (30 - i)) & 1u;
}

// Here high and low are shift positions, both included, with 29 the first received bit; Bit above
// counts the other way, from 1. The mask is built by a shift of the width, so a field must be
// narrower than 32 bits.
inline uint32_t Field(uint32_t w, int high, int low)
{
    return (w >> low) & ((1u << (high - low + 1)) - 1u);
}

// Two's complement of a narrow field: flipping the sign bit and subtracting its weight extends the
// sign. With 8 bits, 0xFF becomes 0x7F = 127, less 128 gives -1; 0x7F becomes 255, less 128 gives
// 127.
inline int32_t Signed(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign)) - static_cast<int32_t>(sign);
}

inline bool Failed(uint32_t word)
{
    return (word & kParityFailed) != 0;
}

// Expects d1..d24 already back in their true polarity. D25 is computed first and shifted up, so
// the result has D25 in bit 5 and D30 in bit 0, the order of the low six bits of a received word.
// Each tap list ends at its 0.
uint32_t ParityOf(uint32_t d29s, uint32_t d30s, uint32_t w)
{
    // Which data bits enter D25..D30, with D29* or D30* (the GPS navigation-message parity).
    static constexpr int kTaps[6][16] = {
        {1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23, 0},
        {2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24, 0},
        {1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22, 0},
        {2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23, 0},
        {1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 0},
        {3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24, 0},
    };
    // True takes D29* into the sum, false D30*, in the order D25..D30.
    static constexpr bool kUsesD29[6] = {true, false, true, false, false, true};
    uint32_t parity = 0;
    for (int k = 0; k < 6; ++k) {
        uint32_t p = kUsesD29[k] ? d29s : d30s;
        for (int j = 0; kTaps[k][j] != 0; ++j) p ^= Bit(w, kTaps[k][j]);
        parity = (parity << 1) | p;
    }
    return parity;
}

// Whole numbers with leading zeros, as many digits as asked.
void PutDigits(char*& out, int value, int digits)
{
    // Limits the callers to 8 digits.
    char buffer[8];
    // Filled from the right because the remainder gives the lowest digit first. A value with more
    // digits than asked loses its leading ones, and a negative one would not give digits, so
    // PutAngle passes magnitudes.
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    for (int i = 0; i < digits; ++i) *out++ = buffer[i];
}

// The out pointer is a reference and moves on past the text, so calls can be chained; no
// terminator is written here.
void PutAngle(char*& out, double value, char positive, char negative, int degreeDigits)
{
    *out++ = value < 0.0 ? negative : positive;
    // Degrees, minutes and seconds are cut off, not rounded. The added 0.049 seconds of arc keeps
    // a value such as 52.52 from falling to 11 seconds through a tiny binary error: it gives 52,
    // 31 and 12.
    double a = std::fabs(value) + 1.3611111111111111e-05;
    const int degrees = static_cast<int>(std::floor(a));
    a = (a - degrees) * 60.0;
    const int minutes = static_cast<int>(std::floor(a));
    const int seconds = static_cast<int>(std::floor((a - minutes) * 60.0));
    PutDigits(out, degrees, degreeDigits);
    *out++ = static_cast<char>(0xB0);
    PutDigits(out, minutes, 2);
    *out++ = '\'';
    PutDigits(out, seconds, 2);
    *out++ = '"';
}

}  // namespace

// The polarity has to be restored before the parity is computed, since the sums run over the true
// data bits. A failed word is still delivered, with its flag, so that callers can show it or keep
// their word count; word may be null when just the verdict matters.
bool RTCM_CheckParity(uint32_t previousBits, uint32_t received, uint32_t* word)
{
    const uint32_t d29s = (previousBits >> 1) & 1u;
    const uint32_t d30s = previousBits & 1u;
    uint32_t w = received & kMask30;
    // The mask covers bits 29..6, leaving the six parity bits as received.
    if (d30s != 0) w ^= 0x3FFFFFC0u;  // d1..d24 were sent complemented
    const bool ok = ParityOf(d29s, d30s, w) == (w & 0x3Fu);
    if (word != nullptr) *word = ok ? w : (w | kParityFailed);
    return ok;
}

void RTCM_EcefToGeodetic(double x, double y, double z, double* latitude, double* longitude,
                         double* height)
{
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.0066943799901413165;
    const double b = a * std::sqrt(1.0 - e2);
    const double ep2 = (a * a - b * b) / (b * b);
    const double p = std::sqrt(x * x + y * y);
    *longitude = std::atan2(y, x) * 180.0 / M_PI;
    // The longitude is already set at this point. Here the height is measured from the pole, at
    // distance b from the centre.
    if (p < 1e-3) {  // on the axis: the closed form divides by p
        *latitude = z >= 0.0 ? 90.0 : -90.0;
        *height = std::fabs(z) - b;
        return;
    }
    // Check on the equator with z = 0: F, c and P are 0, s is 1, Q is 1 and r0 equals a. Then U
    // and V are both p - e2 * a, and the height comes out as p - a.
    const double F = 54.0 * b * b * z * z;
    const double G = p * p + (1.0 - e2) * z * z - e2 * (a * a - b * b);
    // Close to the earth's centre G turns negative and c with it, so the square root in the next
    // step can give NaN. That passes through to the results, and ShowReferenceStation tests for
    // it.
    const double c = e2 * e2 * F * p * p / (G * G * G);
    const double s = std::cbrt(1.0 + c + std::sqrt(c * c + 2.0 * c));
    const double k = s + 1.0 + 1.0 / s;
    const double P = F / (3.0 * k * k * G * G);
    const double Q = std::sqrt(1.0 + 2.0 * e2 * e2 * P);
    // The absolute value keeps the root real if rounding pushes its argument slightly below zero.
    const double r0 = -(P * e2 * p) / (1.0 + Q) +
                      std::sqrt(std::fabs(0.5 * a * a * (1.0 + 1.0 / Q) -
                                          P * (1.0 - e2) * z * z / (Q * (1.0 + Q)) - 0.5 * P * p * p));
    const double t = p - e2 * r0;
    const double U = std::sqrt(t * t + z * z);
    const double V = std::sqrt(t * t + (1.0 - e2) * z * z);
    const double z0 = b * b * z / (a * V);
    *height = U * (1.0 - b * b / (a * V));
    *latitude = std::atan((z + ep2 * z0) / p) * 180.0 / M_PI;
}

void RTCM_FormatLatLon(double latitude, double longitude, char* text, int size)
{
    char buffer[40];
    char* out = buffer;
    PutAngle(out, latitude, 'N', 'S', 2);
    *out++ = ' ';
    PutAngle(out, longitude, 'E', 'W', 3);
    *out = '\0';
    // strncpy adds no terminator when the text fills the space, so the last byte is set by hand. A
    // size of 0 or less leaves text untouched.
    if (size > 0) {
        std::strncpy(text, buffer, static_cast<size_t>(size - 1));
        text[size - 1] = '\0';
    }
}

// Bits are ignored until this has run, because enabled_ starts at 0. The countdown of 0 makes the
// first bit write a status line. The table of corrections is not cleared: earlier entries stay
// readable until their Validity runs out.
void CRtcmDec::Init(const T_DigM_ModemLink& link)
{
    link_ = link;
    data_ = previous_ = 0;
    bitPosition_ = 0;
    std::memset(histogram_, 0, sizeof(histogram_));
    reportCountdown_ = 0;
    numWords_ = 0;
    secondAccumulator_ = 0.0;
    synchronised_ = suppressed_ = suppressedCount_ = headerFailed_ = 0;
    udreScale_ = 1.0F;
    enabled_ = 1;
}

int CRtcmDec::DisplayMode() const
{
    return link_.Settings != nullptr ? link_.Settings->ChrDisplayMode : 0;
}

void CRtcmDec::Put(const char* text) const
{
    DIGIM_PutRxText(link_, text);
}

// Validity is set by ShowCorrection and counted down by PutBit; an entry that was never filled has
// 0 and so counts as having no value.
double CRtcmDec::GetPrc(int satellite) const
{
    if (satellite < 0 || satellite >= RTCM_NUM_SATELLITES || table_[satellite].Validity <= 0) {
        return RTCM_NO_VALUE;
    }
    return table_[satellite].Prc;
}

double CRtcmDec::GetRrc(int satellite) const
{
    if (satellite < 0 || satellite >= RTCM_NUM_SATELLITES || table_[satellite].Validity <= 0) {
        return RTCM_NO_VALUE;
    }
    return table_[satellite].Rrc;
}

// The entry point for received data: ages the corrections, shifts the bit in, tests the last 30
// bits as if a word ended here, and lets the histogram decide whether this position is the word
// boundary. At the boundary, while synchronised, the word goes on to ProcessWord.
void CRtcmDec::PutBit(int bit, double time)
{
    bitTime_ = time;
    if (enabled_ == 0) return;
    const double rate = link_.Settings != nullptr ? link_.Settings->symbol_rate : 0.0;
    // Seconds are counted from the bits themselves, not from the time argument. At 200 bit/s each
    // bit adds 0.005; with no known rate 100 bit/s is assumed.
    secondAccumulator_ += rate > 0.0 ? 1.0 / rate : 0.01;
    if (secondAccumulator_ >= 1.0) {
        // Subtracting, instead of setting to zero, carries the remainder over so that the count
        // does not drift.
        secondAccumulator_ -= 1.0;
        for (Correction& c : table_) {
            if (c.Validity > 0) --c.Validity;
        }
    }
    const int mode = DisplayMode();
    const uint32_t b = bit != 0 ? 1u : 0u;
    // Mode 2 shows the raw bits throughout, mode 5 just while searching for the word boundary.
    if (mode == 2 || (mode == 5 && synchronised_ == 0)) DIGIM_PutRx(link_, b != 0 ? '1' : '0');

    // The two registers form one 60-bit shift register. The bit about to leave data_ must be taken
    // before data_ shifts; that way the low two bits of previous_ are the D29* and D30* that
    // belong to the 30 bits now in data_.
    previous_ = ((previous_ << 1) | ((data_ >> 29) & 1u)) & kMask30;
    data_ = ((data_ << 1) | b) & kMask30;
    // A position modulo 30 with an arbitrary origin: the true word end falls on the same value
    // every time as long as no bit is lost or added.
    bitPosition_ = (bitPosition_ + 1) % 30;

    uint32_t word = 0;
    const bool pass = RTCM_CheckParity(previous_ & 3u, data_, &word);
    // One counter per position, held in 0..9. Random bits match six parity bits about once in 64
    // tries, so wrong positions sink back to 0 while the true one climbs. The limit of 9 bounds
    // how long an old position can hold on, and keeps each counter to one digit in the status
    // line.
    int32_t& counter = histogram_[bitPosition_];
    if (pass) {
        if (counter < 9) ++counter;
    } else if (counter > 0) {
        --counter;
    }
    if (--reportCountdown_ < 0) ReportSyncHistogram();

    // The strict comparison lets the lowest position win a tie; best stays -1 while every counter
    // is 0.
    int best = -1;
    for (int i = 0; i < 30; ++i) {
        if (histogram_[i] > 0 && (best < 0 || histogram_[i] > histogram_[best])) best = i;
    }
    if (best < 0 || bitPosition_ != best) return;
    // Gaining and losing differ on purpose of stability: from 0, two passes at one position bring
    // synchronisation, while a counter at 9 must fail eight times, down to 1, before it is given
    // up.
    if (synchronised_ != 0 && histogram_[best] < 2) {
        synchronised_ = 0;
        ReportSyncHistogram();
    } else if (synchronised_ == 0 && pass && histogram_[best] > 1) {
        synchronised_ = 1;
        ReportSyncHistogram();
    }
    // The word that completes synchronisation is itself processed. Words with failed parity also
    // go on, flagged, so that the words behind them keep their places in the message.
    if (synchronised_ == 0) return;
    char text[40];
    if (mode == 1) {
        // The parity flag is visible in the hex value: a failed word begins with 4 to 7, a good
        // one with 0 to 3.
        std::snprintf(text, sizeof(text), "%08lX %c\r", static_cast<unsigned long>(word), pass ? '*' : '-');
        Put(text);
    } else if (mode == 2) {
        std::snprintf(text, sizeof(text), "%c (%08lX)\r", pass ? '*' : '-', static_cast<unsigned long>(word));
        Put(text);
    }
    ProcessWord(word);
}

void CRtcmDec::ReportSyncHistogram()
{
    // Restarts the interval on every call, so a change of synchronisation also postpones the
    // periodic report; that one comes on the 121st bit after the last report.
    reportCountdown_ = 120;
    if (link_.StatusText == nullptr) return;
    char text[DIGIM_STATUS_TEXT_SIZE];
    int n = std::snprintf(text, sizeof(text), "Sync-Histogram: ");
    for (int i = 0; i < 30; ++i) text[n++] = histogram_[i] == 0 ? '.' : static_cast<char>('0' + histogram_[i]);
    text[n] = '\0';
    if (synchronised_ == 0) n += std::snprintf(text + n, sizeof(text) - n, " NoSync ");
    if (suppressedCount_ > 0) std::snprintf(text + n, sizeof(text) - n, " Suppr:%ld", static_cast<long>(suppressedCount_));
    // Since equal text returns here, StatusCounter counts changes of the line, not calls.
    if (std::strcmp(text, link_.StatusText) == 0) return;  // a repeated condition is not rewritten
    std::memcpy(link_.StatusText, text, std::strlen(text) + 1);  // both DIGIM_STATUS_TEXT_SIZE
    if (link_.StatusCounter != nullptr) ++*link_.StatusCounter;
}

// Collects words until words_[0] holds the preamble and the message is complete. The length is in
// the second word, and the loop waits for a third before looking at either.
void CRtcmDec::ProcessWord(uint32_t word)
{
    if (enabled_ == 0) return;
    if (numWords_ > 63) numWords_ = 0;
    words_[numWords_++] = word;
    while (numWords_ >= 3) {
        // Without the preamble in its first eight bits, the oldest word is dropped and the next
        // one tried, so a false start costs one word and not the whole buffer.
        if (Field(words_[0], 29, 22) != 0x66) {
            if (DisplayMode() == 5) {
                char text[40];
                std::snprintf(text, sizeof(text), "Discarded word: %08lX\r", static_cast<unsigned long>(words_[0]));
                Put(text);
            }
            std::memmove(words_, words_ + 1, sizeof(uint32_t) * static_cast<size_t>(numWords_ - 1));
            --numWords_;
            continue;
        }
        const int length = static_cast<int>(Field(words_[1], 13, 9));
        // The length counts data words behind the two header words: with a length of 5, processing
        // starts when 7 words are present. The field has five bits, so a message takes at most 33
        // words.
        if (numWords_ < length + 2 && numWords_ <= 63) return;
        ProcessMessage();
        numWords_ = 0;
        return;
    }
}

// Reads a comma-separated list such as "1,9, 16". Spaces are skipped before a number but not after
// it: anything other than a comma there ends the scan, as does a missing number. An empty list
// rejects nothing. The end pointer bounds the scan even if the field has no terminator.
bool CRtcmDec::IsRejected(int type) const
{
    if (link_.Settings == nullptr) return false;
    const char* p = link_.Settings->RejectedMessages;
    const char* end = p + sizeof(link_.Settings->RejectedMessages);
    while (p < end && *p != '\0') {
        while (p < end && *p == ' ') ++p;
        int value = 0;
        int digits = 0;
        while (p < end && digits < 4 && *p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0) break;
        if (value == type) return true;
        if (p < end && *p == ',') {
            ++p;
        } else {
            break;
        }
    }
    return false;
}

// Decodes the header into members that the Show methods read (zCount_, udreScale_, headerFailed_,
// suppressed_), so it must be complete before they are called. A message that gets no decoded body
// is printed as raw data.
void CRtcmDec::ProcessMessage()
{
    const uint32_t w1 = words_[0];
    const uint32_t w2 = words_[1];
    const int type = static_cast<int>(Field(w1, 21, 16));
    const int station = static_cast<int>(Field(w1, 15, 6));
    zCount_ = static_cast<int32_t>(Field(w2, 29, 17));
    const int sequence = static_cast<int>(Field(w2, 16, 14));
    const int length = static_cast<int>(Field(w2, 13, 9));
    const int health = static_cast<int>(Field(w2, 8, 6));
    // Indexed by the health field; the result multiplies the error bounds that ShowCorrection
    // prints. Codes 6 and 7 leave them unscaled.
    static constexpr float kScale[8] = {1.0F, 0.75F, 0.5F, 0.3F, 0.2F, 0.1F, 1.0F, 1.0F};
    udreScale_ = kScale[health];
    headerFailed_ = Failed(w1) || Failed(w2) ? 1 : 0;
    const int numData = numWords_ - 2 < length ? numWords_ - 2 : length;

    // Rejecting a type silences its text but does not stop decoding: a rejected type 1 or 9 still
    // updates the correction table.
    suppressed_ = IsRejected(type) ? 1 : 0;
    if (suppressed_ != 0) {
        ++suppressedCount_;
    } else {
        DIGIM_PutRx(link_, '\r');
        DIGIM_PutRx(link_, DIGIM_RX_TIMESTAMP);
    }
    const int mode = DisplayMode();
    // Modes 2 and 3 bring no new corrections into the table: mode 2 leaves here, and mode 3 skips
    // ShowCorrections below.
    if (mode == 2) return;
    // The Z count runs in steps of 0.6 s. A count of 3001 is 1800.6 s, shown as 30:00.6.
    const double zSeconds = zCount_ * 0.6;
    const int minutes = static_cast<int>(zSeconds / 60.0);
    const double seconds = zSeconds - 60.0 * minutes;
    char text[160];
    if (suppressed_ == 0) {
        std::snprintf(text, sizeof(text), "Msg%d: RefID=%d L=%d Z=%02d:%04.1f S=%d H=%d ", type, station,
                      length, minutes, seconds, sequence, health);
        Put(text);
        if (headerFailed_ != 0) Put(" (ParityError) ");
    }
    bool body = false;
    switch (type) {
    case 1:
    case 9:
        if (mode != 3) {
            ShowCorrections(numData);
            body = true;
        }
        break;
    case 3:
        // The three coordinates fill four data words; a shorter message is printed raw instead.
        if (mode != 3 && numData >= 4) {
            ShowReferenceStation(numData);
            body = true;
        }
        break;
    case 7:
        if (mode != 3) {
            ShowBeaconAlmanac(numData);
            body = true;
        }
        break;
    case 16:
        body = ShowTextMessage(numData);
        break;
    default:
        break;
    }
    if (!body && suppressed_ == 0) {
        Put("Data=");
        // With the two header words in front, 62 is what still fits in the 64 entries of words_.
        for (int i = 0; i < numData && i < 62; ++i) {
            std::snprintf(text, sizeof(text), " %06lX", static_cast<unsigned long>(Field(words_[2 + i], 29, 6)));
            Put(text);
        }
    }
}

// A correction takes 40 bits, so three of them fill five words of 24 data bits, and the layout
// repeats every five words. The last group may be partial: two words hold one correction, four
// hold two. Seven data words therefore give 3 + 1 corrections.
void CRtcmDec::ShowCorrections(int numData)
{
    if (suppressed_ == 0) Put("Corrections:");
    const uint32_t* d = words_ + 2;
    for (int g = 0; g + 1 < numData; g += 5) {
        const int have = numData - g;
        const uint32_t* w = d + g;
        // Tests just the words that a correction touches, so one bad word does not cost the whole
        // group. A bad header rejects them all, as the type, length and Z count come from it.
        auto ok = [&](int first, int count) {
            if (headerFailed_ != 0) return false;
            for (int i = first; i < first + count; ++i) {
                if (Failed(w[i])) return false;
            }
            return true;
        };
        // A correction that fails is not passed on, so the table keeps the satellite's previous
        // entry.
        auto show = [&](bool good, int s, int u, int id, int prc, int rrc, int iod) {
            if (good) {
                ShowCorrection(s, u, id, prc, rrc, iod);
            } else if (suppressed_ == 0) {
                Put(" (ParityError) ");
            }
        };
        // Word 0 and the upper 16 data bits of word 1.
        show(ok(0, 2), static_cast<int>(Field(w[0], 29, 29)), static_cast<int>(Field(w[0], 28, 27)),
             static_cast<int>(Field(w[0], 26, 22)), Signed(Field(w[0], 21, 6), 16),
             Signed(Field(w[1], 29, 22), 8), static_cast<int>(Field(w[1], 21, 14)));
        if (have >= 4) {
            // The lower 8 data bits of word 1, all 24 of word 2 and the upper 8 of word 3.
            show(ok(1, 3), static_cast<int>(Field(w[1], 13, 13)), static_cast<int>(Field(w[1], 12, 11)),
                 static_cast<int>(Field(w[1], 10, 6)), Signed(Field(w[2], 29, 14), 16),
                 Signed(Field(w[2], 13, 6), 8), static_cast<int>(Field(w[3], 29, 22)));
        }
        if (have >= 5) {
            // The lower 16 data bits of word 3 and all of word 4. The range correction straddles
            // both words, so its halves are joined before the sign is extended.
            show(ok(3, 2), static_cast<int>(Field(w[3], 21, 21)), static_cast<int>(Field(w[3], 20, 19)),
                 static_cast<int>(Field(w[3], 18, 14)),
                 Signed((Field(w[3], 13, 6) << 8) | Field(w[4], 29, 22), 16), Signed(Field(w[4], 21, 14), 8),
                 static_cast<int>(Field(w[4], 13, 6)));
        }
    }
}

// Stores before it prints, so the table is also kept up to date for rejected messages.
void CRtcmDec::ShowCorrection(int scale, int udre, int id, int prc, int rrc, int iod)
{
    // The scale bit trades resolution for range: a raw -100 means -2.00 m with scale 0 and -32.00
    // m with scale 1.
    const double prcMetres = prc * (scale != 0 ? 0.32 : 0.02);
    const double rrcMetres = rrc * (scale != 0 ? 0.032 : 0.002);
    if (id >= 0 && id < RTCM_NUM_SATELLITES) {
        Correction& c = table_[id];
        c.Prc = static_cast<float>(prcMetres);
        c.Rrc = static_cast<float>(rrcMetres);
        c.ZCount = zCount_;
        c.Time = bitTime_;
        // Seconds, counted down by PutBit; each new correction for the satellite starts the count
        // again.
        c.Validity = 60;
    }
    if (suppressed_ != 0) return;
    char udreText[32];
    const double u = udreScale_;
    // The bounds are 1, 4 and 8 times the scale from the header. With health 3 the scale is 0.3,
    // so code 2 prints "<2.4m" and code 3 ">2.4m".
    switch (udre) {
    case 0: std::snprintf(udreText, sizeof(udreText), "<%gm", u); break;
    case 1: std::snprintf(udreText, sizeof(udreText), "<%gm", 4.0 * u); break;
    case 2: std::snprintf(udreText, sizeof(udreText), "<%gm", 8.0 * u); break;
    case 3: std::snprintf(udreText, sizeof(udreText), ">%gm", 8.0 * u); break;
    default: std::snprintf(udreText, sizeof(udreText), "?%d?", udre); break;
    }
    char text[160];
    if (DisplayMode() == 4) {
        std::snprintf(text, sizeof(text), "\r  SatID=%02d SF=%d UDRE=%d PRC=%+05d RRC=%+03d IOD=%d", id, scale,
                      udre, prc, rrc, iod);
    } else {
        std::snprintf(text, sizeof(text), "\r  SatID=%02d UDRE:%s PRC=%+6.2fm RRC=%+6.3fm/s IOD=%d ", id,
                      udreText, prcMetres, rrcMetres, iod);
    }
    Put(text);
}

void CRtcmDec::ShowReferenceStation(int /*numData*/)
{
    const uint32_t* w = words_ + 2;
    // Three 32-bit coordinates in centimetres lie end to end across four words, split 24+8, 16+16
    // and 8+24 bits. The cast to int32_t supplies the sign, so Signed is not needed.
    const int32_t x = static_cast<int32_t>((Field(w[0], 29, 6) << 8) | Field(w[1], 29, 22));
    const int32_t y = static_cast<int32_t>((Field(w[1], 21, 6) << 16) | Field(w[2], 29, 14));
    const int32_t z = static_cast<int32_t>((Field(w[2], 13, 6) << 24) | Field(w[3], 29, 6));
    char text[160];
    double lat = 0.0;
    double lon = 0.0;
    double h = 0.0;
    if (DisplayMode() != 4) RTCM_EcefToGeodetic(x * 0.01, y * 0.01, z * 0.01, &lat, &lon, &h);
    // A point deep inside the earth (a corrupted message) has no geodetic position: the closed
    // form gives no number, so such a station is shown by its coordinates as received.
    if (DisplayMode() == 4 || !std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h)) {
        std::snprintf(text, sizeof(text), "X=%ld Y=%ld Z=%ld", static_cast<long>(x), static_cast<long>(y),
                      static_cast<long>(z));
    } else {
        char position[40];
        RTCM_FormatLatLon(lat, lon, position, sizeof(position));
        std::snprintf(text, sizeof(text), "%s h=%5.1lfm", position, h);
    }
    if (suppressed_ != 0) return;
    Put(text);
    // Unlike a correction, a damaged position is still shown, with the mark behind it.
    if (Failed(w[0]) || Failed(w[1]) || Failed(w[2]) || Failed(w[3])) Put(" (ParityError) ");
}

void CRtcmDec::ShowBeaconAlmanac(int numData)
{
    if (suppressed_ == 0) Put("Beacon Almanac:");
    static constexpr const char* kRates[8] = {"25 bit/sec",  "50 bit/sec",  "100 bit/sec", "110 bit/sec",
                                              "150 bit/sec", "200 bit/sec", "250 bit/sec", "300 bit/sec"};
    // Each beacon takes three words; an incomplete group at the end is ignored.
    for (int g = 0; g + 3 <= numData; g += 3) {
        const uint32_t* w = words_ + 2 + g;
        const int latRaw = Signed(Field(w[0], 29, 14), 16);
        const int lonRaw = Signed((Field(w[0], 13, 6) << 8) | Field(w[1], 29, 22), 16);
        // The frequency is split 6+6 bits across two words. Bits 21..12 of the second word and
        // 23..22 of the third are not read.
        const int freq = static_cast<int>((Field(w[1], 11, 6) << 6) | Field(w[2], 29, 24));
        const int id = static_cast<int>(Field(w[2], 21, 12));
        const int rate = static_cast<int>(Field(w[2], 11, 9));
        const int modulation = static_cast<int>(Field(w[2], 8, 8));
        const int sync = static_cast<int>(Field(w[2], 7, 7));
        const int fec = static_cast<int>(Field(w[2], 6, 6));
        if (suppressed_ != 0) continue;
        char text[200];
        if (DisplayMode() == 4) {
            std::snprintf(text, sizeof(text), "\r  BcastID=%d Freq=%d Lat=%d Lon=%d Baud=%d Mod=%d Syn=%d FEC=%d", id,
                          freq, latRaw, lonRaw, rate, modulation, sync, fec);
        } else {
            char position[40];
            // The factors are 90/32768 and 180/32768, so the signed 16-bit range spans 90 degrees
            // of latitude and 180 of longitude either way.
            RTCM_FormatLatLon(latRaw * 0.00274658203125, lonRaw * 0.0054931640625, position, sizeof(position));
            // Steps of 0.1 kHz above 190 kHz: a raw 1000 prints as 290.0 kHz.
            std::snprintf(text, sizeof(text), "\r  BcastID=%d Freq=%5.1fkHz Pos=%s %s %s %s%s", id,
                          freq * 0.1 + 190.0, position, kRates[rate], modulation != 0 ? "FSK" : "MSK",
                          sync != 0 ? "sync " : "async", fec != 0 ? " FEC" : "");
        }
        Put(text);
        if (Failed(w[0]) || Failed(w[1]) || Failed(w[2])) Put(" (ParityError) ");
    }
}

// Returns false when there was no character to show, which makes ProcessMessage print the data
// words instead.
bool CRtcmDec::ShowTextMessage(int numData)
{
    char text[96];
    int n = 0;
    bool failed = false;
    // Up to three characters are added per word after this test, so n ends at 90 at most and the
    // terminator fits.
    for (int i = 0; i < numData && n < 90; ++i) {
        const uint32_t w = words_[2 + i];
        failed = failed || Failed(w);
        const int chars[3] = {static_cast<int>(Field(w, 29, 22)), static_cast<int>(Field(w, 21, 14)),
                              static_cast<int>(Field(w, 13, 6))};
        bool ended = false;
        for (int c : chars) {
            // A zero byte is taken as padding in the last data word and ends the text there;
            // earlier ones appear as '#', like other control characters.
            if (c == 0 && i == numData - 1) {
                ended = true;
                break;
            }
            text[n++] = c < 32 ? '#' : static_cast<char>(c);
        }
        if (ended) break;
    }
    text[n] = '\0';
    if (n == 0) return false;
    if (suppressed_ == 0) {
        Put(text);
        if (failed) Put(" (ParityError) ");
    }
    return true;
}
