// The SDR-IQ / SDR-14 receiver control: opens the receiver, asks its identity, tunes it, sets
// its gains and bandwidth, starts and stops acquisition and keeps the received 16-bit I/Q
// samples in a ring that the sound thread reads as floats. The bytes travel over USB
// (devices/sdr14_usb_transport.h) or the network (devices/sdr14_transport.h); the framing worker cuts them into messages for the
// protocol parser (devices/ascp_protocol.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/ad6620_presets.h"
#include "devices/ascp_protocol.h"
#include "devices/sdr14_transport.h"
#include "devices/sdr14_usb_transport.h"

class CSDR14Ctrl : public ISdr14Link {
public:
    CSDR14Ctrl();
    ~CSDR14Ctrl() override;
    CSDR14Ctrl(const CSDR14Ctrl&) = delete;
    CSDR14Ctrl& operator=(const CSDR14Ctrl&) = delete;

    // interface 0/1 USB, 2 the network (a non-empty "host[:port]"); adcClock outside
    // 66,664,667..66,668,667 Hz is taken as the nominal clock.
    bool Open(int interfaceNr, const char* hostText, double adcClock);
    // ringUnits: ring size in units of 64K complex samples; captureMode 0 picks by rate.
    bool Start(int ringUnits, int captureMode);
    void Stop();
    void Close();
    bool IsRunning() const { return m_acquisitionRequested.load() != 0; }
    bool IsPortOpen() const;

    void SetFrequency(double hertz);
    void SetRFGain(int dB);
    void SetIFGain(int parameter);
    void SetADClockFrequency(double hertz);
    void SetBandwidth(int index);
    void SetReceiverMode(int mode);
    // Loads the preset of a bandwidth index into the down-converter (USB only); the preset's
    // total decimation.
    int LoadFilter(int index);

    double GetFrequency();
    double GetADClockFrequency();
    const char* GetSerialNumber();
    // index < 0: the present output rate; else the rate of that bandwidth index.
    double GetSampleRate(int index);
    const char* GetLastErrorText();
    // Up to count complex samples as floats (full scale = 1.0); flags bit 0: all or nothing.
    // -1 no ring, 0 nothing, else the count.
    int ReadSamples(float* i, float* q, int count, int flags);

    // What the audio device report shows.
    double GetAdcClock() const { return m_adcClock.load(); }
    double GetOutputRate() const { return m_outputRate.load(); }

    // Sends one message, its length taken from its header; false when it was not sent.
    bool SendASCP(const uint8_t* msg);

    static const char* ErrorCodeToString(int kind, char* buffer, size_t size);

    // Counters and states for the panel and the tests.
    int ConnectionState() const { return m_net ? m_net->ConnectionState() : 0; }
    int LastPostedState() const { return m_lastState.load(); }
    int LostFrames() const { return m_lostFrames.load(); }
    int ParserErrors() const { return m_parserErrors.load(); }
    int FirstErrorKind() const { return m_firstErrorKind.load(); }
    bool RadioIsRunning() const { return m_radioRunning.load() != 0; }
    const char* GetReceiverName();
    CSdr14NetTransport* NetTransport() { return m_net.get(); }
    CSdr14UsbTransport* UsbTransport() { return m_usb.get(); }
    // Where USB devices come from (libftdi1 unless a test puts its own device there).
    void SetDeviceFactory(CSdr14UsbTransport::DeviceFactory factory) { m_deviceFactory = std::move(factory); }
    // Sends an AD6620 register write.
    void WriteAD6620Register(uint16_t address, uint32_t value);
    // Set by the debug window: ReadSamples delivers a swept test tone instead of the received
    // samples (the ring is still drained).
    std::atomic<bool> DebugTestTone{false};
    // The wait for the receiver's identity, shortened by tests.
    int InfoWaitSteps = 50;

    // ISdr14Link (called by the transport's workers)
    void OnConnected() override;
    void OnLinkReset() override;
    void PostState(int state) override;
    bool RadioRunning() const override { return m_radioRunning.load() != 0; }
    void ClearRadioRunning() override { m_radioRunning.store(0); }
    bool TakeAnswerReceived() override { return m_answerReceived.exchange(0) != 0; }
    void SendStop() override { StopAcquisition(); }
    bool AcquisitionRequested() const override { return IsRunning(); }
    void SendRun() override { StartAcquisition(); }
    void SetError(int kind, int position) override;
    void Log(int level, bool counted, const char* text) override;

private:
    void FifoThread();
    void FeedFramer(const uint8_t* bytes, int n);
    void OnMessage();
    void RestartAfterParserErrors();
    void StartAcquisition();
    void StopAcquisition();
    void WaitForRadioInfo();
    void AllocSampleRing(int units);
    void ComputeDcOffset();
    void MakeTestTone(float* i, float* q, int count);
    void ClockReport(uint32_t hertz);
    void StopThreads();
    void CheckEepromClock();
    uint32_t GetEepromUserWord(int offset) const;
    void SetEepromUserWord(int offset, uint32_t value);
    void SendClockItem();
    bool UsbOpen() const { return m_usb && m_usb->PortOpen(); }

    // The parser's record: touched by the framing worker, and by Start under m_ringLock.
    T_AscpState m_ascp;
    T_AscpFramer m_framer;
    std::mutex m_ringLock;
    std::vector<int16_t> m_ring;
    // What the reader sees of the ring; null while it is being replaced.
    std::atomic<const int16_t*> m_ringData{nullptr};
    std::atomic<uint32_t> m_ringSize{0};
    std::atomic<int32_t> m_ringUsers{0};
    // The test tone's phase and step (sound thread only).
    double m_tonePhase = 0.0, m_toneStep = 0.0;
    std::atomic<uint32_t> m_readIndex{0};
    std::atomic<bool> m_discardRequest{false};  // carried out by the reader
    std::atomic<bool> m_framerResetRequest{false};

    // Mirrors of the parser's flags that other threads read.
    std::atomic<int> m_radioRunning{0};
    std::atomic<int> m_answerReceived{0};
    std::atomic<int> m_radioInfoReceived{0};
    std::atomic<int> m_lostFrames{0};
    std::atomic<int> m_parserErrors{0};
    std::atomic<int> m_acquisitionRequested{0};
    std::atomic<int> m_lastState{0};
    std::atomic<int> m_firstErrorKind{0};
    int m_firstErrorPosition = 0;
    std::atomic<int> m_messageCounter{0};
    std::atomic<bool> m_infoTimedOut{false};
    std::atomic<bool> m_workersRun{false};

    std::atomic<int> m_loadedFilterIndex{-1};
    int m_receiverType = 1;
    int16_t m_rfGain = 0;
    int16_t m_bandwidthIndex = 0;
    std::atomic<int> m_ifGainParameter{24};
    // Read by the workers when they send the stop message.
    std::atomic<int> m_receiverMode{0x81};
    std::atomic<int> m_captureMode{0};
    int m_complexMode = 1;
    int m_filterTaps = 256;
    std::atomic<double> m_frequencySet{0.0};
    std::atomic<double> m_adcClock{66666667.0};
    std::atomic<double> m_outputRate{66666667.0};
    std::atomic<bool> m_clockConfirmed{false};
    std::atomic<double> m_dcOffset{0.0};
    bool m_settingsChanged = false;
    bool m_networkMode = false;
    std::string m_host;
    std::string m_errorText;
    std::string m_lastErrorText;
    std::mutex m_textLock;  // name, serial and error texts
    C6620Params m_preset;

    CSdr14ByteFifo m_fifo;
    std::unique_ptr<CSdr14NetTransport> m_net;
    std::unique_ptr<CSdr14UsbTransport> m_usb;
    CSdr14UsbTransport::DeviceFactory m_deviceFactory = FTDI_CreateDevice;
    std::unique_ptr<CSdr14Worker> m_fifoWorker;
    std::atomic<int> m_fifoThreadLogs{0};
};

// The SDR-IQ / SDR-14 receiver's control object, made at start (devices/receiver_sources.h).
inline CSDR14Ctrl* SDR14Dev = nullptr;

// Raised when the SDR-IQ's settings changed outside its panel (the clock taken over from the
// receiver); the panel shows them again and clears it.
extern std::atomic<bool> SDRIQ_PanelNeedsRefresh;
