// Control of one Perseus receiver through its maker's driver library ("perseususb", loaded at
// run time from the driver folder): opening, firmware and FPGA bitstream download, attenuator,
// preselector, preamplifier and NCO, and the asynchronous input. The driver delivers blocks of
// 24-bit I/Q pairs on its own thread; they go into a byte ring that the sound thread reads as
// float I/Q (ReadSamples). Every setting and driver call from the main thread is serialised by
// the object's lock; the driver's callback and the reader touch only the ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "devices/perseus_driver_api.h"

// Sample-rate indices: 0..4 are 125 k, 250 k, 500 k, 1 M and 2 M samples/s at 80 MHz; 5..7 are
// the clock divided by 1664, 832 and 416.
constexpr int32_t PERSEUS_NUM_RATE_INDICES = 8;
constexpr int32_t PERSEUS_PRESELECTOR_AUTO = 11;
constexpr int32_t PERSEUS_RING_BLOCKS = 16;
constexpr int32_t PERSEUS_BYTES_PER_SAMPLE = 6;  // I and Q, 24 bits each, little endian

// The addresses of the driver's functions; null where the library lacks one.
struct T_PerseusDriver {
    void* Module = nullptr;
    std::string FileName;
    PERSEUS_FnOpen Open = nullptr;
    PERSEUS_FnClose Close = nullptr;
    PERSEUS_FnFirmwareDownload FirmwareDownload = nullptr;
    PERSEUS_FnFpgaConfig FpgaConfig = nullptr;
    PERSEUS_FnGetDeviceName GetDeviceName = nullptr;
    PERSEUS_FnGetFriendlyDeviceName GetFriendlyDeviceName = nullptr;
    PERSEUS_FnSetAttenuator SetAttenuator = nullptr;
    PERSEUS_FnSetPreselector SetPreselector = nullptr;
    PERSEUS_FnSio Sio = nullptr;
    PERSEUS_FnGetInputData GetInputData = nullptr;
    PERSEUS_FnStartAsyncInput StartAsyncInput = nullptr;
    PERSEUS_FnStopAsyncInput StopAsyncInput = nullptr;
    PERSEUS_FnEepromRead EepromRead = nullptr;
    PERSEUS_FnGetDLLVersion GetDLLVersion = nullptr;
};

class CPerseusCtrl {
public:
    CPerseusCtrl();
    virtual ~CPerseusCtrl();
    CPerseusCtrl(const CPerseusCtrl&) = delete;
    CPerseusCtrl& operator=(const CPerseusCtrl&) = delete;

    // The folder of the driver library and the FPGA bitstream files (at most 1023 characters).
    bool SetDLLFolder(const char* path);
    // Loads the driver, opens the receiver, downloads firmware and bitstream and applies the
    // stored settings. After a failed initialisation it fails at once until the program ends.
    bool Open();
    bool IsOpen() const;
    bool StartInput();
    void StopInput();
    bool IsInputRunning() const { return m_inputRunning.load(); }
    // Stops the input, closes the receiver, unloads the driver and frees the ring.
    void Close();

    bool SetSampleRateIndex(int32_t index);
    int32_t GetSampleRateIndex() const { return m_rateIndex.load(); }
    // The output rate of an index at the present clock; a negative index: the current one.
    double GetSampleRate(int32_t index) const;
    // The output rate of an index at a clock (0 or below: 80 MHz); 0 for an unknown index.
    static double SampleRateForRateIndex(double adcClockHz, int32_t index);
    // The band 0..10 of a frequency (Hz, truncated).
    static int32_t PreselectorBandForFrequency(double hertz);
    // The driver's attenuator index 0..3 of an attenuation in dB (0, -10, -20, -30).
    static int32_t AttenuatorIndexForDb(int32_t dB);

    void SetADClockFrequency(double hertz);
    double GetADClockFrequency() const { return m_adClock.load(); }
    bool SetVFOFrequency(double hertz);
    double GetVFOFrequency() const { return m_vfoFrequency.load(); }
    void SetAttenuator(int32_t dB);
    void SetPreamp(bool on);
    void SetPreselector(int32_t mode);
    bool SelectPreselectorBand(int32_t band);
    int32_t GetPreselector() const { return m_preselectorBand.load(); }

    // Up to count I/Q pairs (flags bit 0: all or nothing). -1 without a ring, 0 when nothing
    // (or, all or nothing, too little) waits, else the number read. Sound thread.
    int ReadSamples(float* i, float* q, int count, int flags);

    const char* GetSerialNumber() const { return m_serialNumber; }
    int32_t GetOverrunCount() const { return m_overruns.load(); }
    const char* GetLastErrorText() const { return m_errorText; }
    // A few lines for the control panel: driver, receiver and input state, output rate and
    // the last error. It never waits: while another thread works on the receiver (loading its
    // firmware takes seconds) it says that the receiver is busy.
    std::string GetStatusText() const;
    int32_t GetDLLVersion() const { return m_dllVersion; }
    // The block size and ring size in bytes (0 when there is no ring).
    int32_t GetBlockSize() const { return m_blockSize.load(); }
    int32_t GetRingSize() const { return m_ringSize.load(); }

    // The driver's callback (its own thread): copies a block into the ring.
    static uint8_t AsyncInputCallback(const void* block, void* context);

private:
    bool LoadDriver();
    void UnloadDriver();
    bool OpenLocked();
    bool ConfigureFpga(int32_t index);
    bool StartInputLocked();
    void StopInputLocked();
    void SendControlBlock();
    void AllocInputBuffer(double outputRate);
    void FreeRing();
    bool WaitForQuietCallback();
    void SetError(const char* text);
    void SetErrorIfEmpty(const char* text);
    void LogEeprom();
    void StoreBlock(const uint8_t* block);

    // The ring: published by its pointer (set last, cleared first); the callback and the reader
    // count themselves in while they use it, and it is freed only once that count is 0.
    std::atomic<uint8_t*> m_ring{nullptr};
    std::atomic<int32_t> m_ringSize{0};
    std::atomic<int32_t> m_writeIndex{0};
    std::atomic<int32_t> m_readIndex{0};
    std::atomic<int32_t> m_blockSize{0};
    std::atomic<int32_t> m_overruns{0};
    std::atomic<int32_t> m_ringUsers{0};
    std::atomic<bool> m_inputRunning{false};
    std::atomic<bool> m_inputEnabled{false};
    std::atomic<int64_t> m_lastCallbackNs{0};

    mutable std::recursive_mutex m_lock;
    bool m_valid = true;
    int32_t m_dllVersion = 0;
    bool m_preamp = true;
    int32_t m_attenuation = 0;
    bool m_bitstreamLoaded = false;
    std::atomic<int32_t> m_rateIndex{0};
    std::atomic<double> m_vfoFrequency{10700000.0};
    std::atomic<double> m_adClock{80000000.0};
    std::atomic<double> m_outputRate{100000.0};
    int32_t m_preselectorMode = PERSEUS_PRESELECTOR_AUTO;
    std::atomic<int32_t> m_preselectorBand{0};
    char m_serialNumber[84] = "??????";
    char m_errorText[84] = "";
    bool m_dllLoaded = false;
    bool m_initFailed = false;
    bool m_receiverOpen = false;

    uint8_t m_control[5] = {0, 0, 0, 0, 0};
    std::string m_folder;
    T_PerseusDriver m_driver;
};

// The one receiver of the program; made and freed by the receiver sources.
inline CPerseusCtrl* PerseusDev = nullptr;

// Set when the receiver changed what the Perseus panel shows (VFO, preselector band); the panel
// clears it when it refreshed.
extern std::atomic<bool> PERSEUS_PanelNeedsRefresh;
