// The decoder of RTCM SC-104 version 2 differential-GPS messages as the marine radio beacons
// send them: it finds the 30-bit word boundaries by a parity histogram, assembles messages
// behind the preamble, writes their headers and contents as text into the channel's receive
// ring, and keeps the latest pseudo-range corrections per satellite for the script.
#pragma once

#include <cstdint>

#include "digimodes/modem_channel_link.h"

constexpr int RTCM_NUM_SATELLITES = 33;  // satellite ID field 0..31, and 32
constexpr double RTCM_NO_VALUE = -9e99;
constexpr int RTCM_MAX_WORDS = 64;

// The six parity bits of a word: D29* and D30* of the previous word in bits 1 and 0 of
// previousBits, the received word in bits 29..0. Returns true when they match; *word gets
// the word with d1..d24 complemented when D30* was 1, and bit 30 set when the parity failed.
bool RTCM_CheckParity(uint32_t previousBits, uint32_t received, uint32_t* word);

// WGS-84 latitude and longitude (degrees) and ellipsoidal height (m) of earth-centred,
// earth-fixed coordinates in metres (Heikkinen's closed form).
void RTCM_EcefToGeodetic(double x, double y, double z, double* latitude, double* longitude,
                         double* height);

// "N52°31'12\" E013°24'36\"" with the degree sign as the Windows-1252 byte 0xB0.
void RTCM_FormatLatLon(double latitude, double longitude, char* text, int size);

class CRtcmDec {
public:
    CRtcmDec() = default;
    virtual ~CRtcmDec() = default;
    CRtcmDec(const CRtcmDec&) = delete;
    CRtcmDec& operator=(const CRtcmDec&) = delete;

    // Keeps the channel link and starts over: registers, histogram, message and flags cleared.
    void Init(const T_DigM_ModemLink& link);
    // One received bit (0 or 1) and its time (Unix seconds).
    void PutBit(int bit, double time);

    // The stored correction of a satellite 0..32 while it is valid, else RTCM_NO_VALUE.
    double GetPrc(int satellite) const;
    double GetRrc(int satellite) const;

    bool IsSynchronised() const { return synchronised_ != 0; }
    int32_t GetSuppressedCount() const { return suppressedCount_; }

private:
    struct Correction {
        float Prc;
        float Rrc;
        int32_t ZCount;
        double Time;
        int32_t Validity;
    };

    void ReportSyncHistogram();
    void ProcessWord(uint32_t word);
    void ProcessMessage();
    bool IsRejected(int type) const;
    void Put(const char* text) const;
    void ShowCorrections(int numData);
    void ShowCorrection(int scale, int udre, int id, int prc, int rrc, int iod);
    void ShowReferenceStation(int numData);
    void ShowBeaconAlmanac(int numData);
    bool ShowTextMessage(int numData);
    int DisplayMode() const;

    T_DigM_ModemLink link_{};
    uint32_t data_ = 0;
    uint32_t previous_ = 0;
    int32_t bitPosition_ = 0;
    int32_t histogram_[30] = {};
    int32_t reportCountdown_ = 120;
    uint32_t words_[RTCM_MAX_WORDS] = {};
    int32_t numWords_ = 0;
    float udreScale_ = 1.0F;
    int32_t zCount_ = 0;
    double bitTime_ = 0.0;
    double secondAccumulator_ = 0.0;
    int32_t enabled_ = 0;
    int32_t synchronised_ = 0;
    int32_t suppressed_ = 0;
    int32_t suppressedCount_ = 0;
    int32_t headerFailed_ = 0;
    Correction table_[RTCM_NUM_SATELLITES] = {};
};
