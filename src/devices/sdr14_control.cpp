/*
 * Controls a receiver that speaks ASCP over USB or TCP/IP and delivers its samples as scaled float
 * pairs. A transport puts received bytes into a FIFO; the framing worker cuts them into messages
 * and passes them to the parser, which fills the sample ring and the reported state. Callers'
 * threads send the settings, and Start prepares the ring before it asks for data. ReadSamples
 * copies from the ring without taking its lock, while a count of readers keeps the memory from
 * being replaced under it. Open must come before Start, and Close stops the acquisition and the
 * workers.
 */
#include "devices/sdr14_control.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "devices/receiver_rates.h"
#include "devices/receiver_source_lines.h"
#include "devices/ring_users.h"
#include "util/error_history.h"

std::atomic<bool> SDRIQ_PanelNeedsRefresh{false};

namespace {

constexpr double kNominalClock = 66666667.0;
constexpr int kFifoChunk = 8192;
constexpr int kMaxRecentParserErrors = 20;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The nominal clock plus or minus 2000 Hz. Open replaces a clock outside it with the nominal one.
bool ClockInWindow(double hz)
{
    return hz >= 66664667.0 && hz <= 66668667.0;
}

}  // namespace

CSDR14Ctrl::CSDR14Ctrl()
{
    ASCP_ResetFramer(&m_framer);
}

CSDR14Ctrl::~CSDR14Ctrl()
{
    // Ends the workers but sends the receiver no stop message; Close does both.
    StopThreads();
}

void CSDR14Ctrl::Log(int level, bool counted, const char* text)
{
    if (counted) {
        // Counted messages share one allowance of about ten, so a repeating condition cannot flood
        // the history. Uncounted ones pass regardless.
        if (m_messageCounter.load() >= 10) return;
        m_messageCounter.fetch_add(1);
    }
    DEBUG_EnterErrorHistory(level, 0, -1.0, "%s", text);
}

void CSDR14Ctrl::SetError(int kind, int position)
{
    int none = 0;
    // Kind 0 stands for no error, so the exchange succeeds once and later errors leave the first
    // kind and position in place.
    if (!m_firstErrorKind.compare_exchange_strong(none, kind)) return;
    m_firstErrorPosition = position;
    char name[40];
    DEBUG_EnterErrorHistory(20, 0, -1.0, "SDR-IQ control: first error (%s).",
                            ErrorCodeToString(kind, name, sizeof name));
}

// Known kinds return a literal and leave the buffer untouched, so callers must use the returned
// pointer and not read the buffer.
const char* CSDR14Ctrl::ErrorCodeToString(int kind, char* buffer, size_t size)
{
    switch (kind) {
    case 0: return "not connected";
    case 5: return "FIFO overflow";
    case 6: return "FTDI driver failed";
    case 7: return "ASCP parsing failed";
    default: std::snprintf(buffer, size, "Error code %d", kind); return buffer;
    }
}

void CSDR14Ctrl::PostState(int state)
{
    m_lastState.store(state);
}

void CSDR14Ctrl::OnConnected()
{
    // Forgets which filter the receiver holds, so that the next LoadFilter writes the registers
    // again after a reconnection.
    m_loadedFilterIndex = -1;
    // Only a request: the framer belongs to the framing worker, which resets it between two reads.
    m_framerResetRequest.store(true);
}

void CSDR14Ctrl::OnLinkReset()
{
    m_framerResetRequest.store(true);
}

bool CSDR14Ctrl::IsPortOpen() const
{
    return m_networkMode ? m_net && m_net->ConnectionState() > 0 : UsbOpen();
}

bool CSDR14Ctrl::SendASCP(const uint8_t* msg)
{
    int n = ASCP_HeaderLength(msg);
    // A header length of 0 stands for a message of the maximum length, which the field cannot
    // express.
    if (n == 0) n = ASCP_MAX_MSG_LENGTH;
    if (m_networkMode) return m_net && m_net->Send(msg, n);
    return m_usb && m_usb->Send(msg, n);
}

bool CSDR14Ctrl::Open(int interfaceNr, const char* hostText, double adcClock)
{
    if (interfaceNr < 0 || interfaceNr > 2) return false;
    m_host = hostText != nullptr ? std::string(hostText).substr(0, 79) : std::string();
    // The network is used only for interface 2 with a host given; interface 2 without a host falls
    // back to USB.
    const bool network = interfaceNr == 2 && !m_host.empty();
    if (!ClockInWindow(adcClock)) adcClock = kNominalClock;
    m_adcClock.store(adcClock);
    // While the workers run, another Open changes the stored host and clock but keeps the present
    // transport.
    if (!m_workersRun.load()) {
        // Clears away workers and transports left from an earlier run before new ones are made.
        StopThreads();
        m_networkMode = network;
        m_radioInfoReceived.store(0);
        m_infoTimedOut.store(false);
        // Emptied before any worker runs: the receiving worker may append the first answers
        // before the framing worker has even started.
        m_fifo.Clear();
        // Set before the framing worker starts, because its loop ends as soon as it finds this
        // flag cleared.
        m_workersRun.store(true);
        if (network) {
            m_net = std::make_unique<CSdr14NetTransport>(*this, m_fifo);
            std::string error;
            m_net->Start(m_host.c_str(), &error);
        } else {
            m_usb = std::make_unique<CSdr14UsbTransport>(*this, m_fifo, m_deviceFactory);
            m_usb->Start();
        }
        m_fifoWorker = std::make_unique<CSdr14Worker>([this] { FifoThread(); });
        m_fifoWorker->Resume();
    }
    DEBUG_EnterErrorHistory(5, 0, -1.0, "SDR : Successfully opened driver and launched worker threads.");
    return true;
}

// The order matters. The flag goes down first, then the transports stop, and the signal wakes a
// framing worker that waits for data. The worker object is released before the transports because
// its message handling sends through them.
void CSDR14Ctrl::StopThreads()
{
    m_workersRun.store(false);
    if (m_net) m_net->Stop();
    if (m_usb) m_usb->Stop();
    m_fifo.Signal();
    if (m_fifoWorker) m_fifoWorker->WaitFor(3000);
    m_fifoWorker.reset();
    m_net.reset();
    m_usb.reset();
}

void CSDR14Ctrl::Close()
{
    Stop();
    StopThreads();
    m_radioRunning.store(0);
}

void CSDR14Ctrl::WaitForRadioInfo()
{
    // After one timeout later calls return at once, so a silent receiver delays only one setting
    // and not every one. Open clears the mark when it starts the workers again.
    if (!m_workersRun.load() || m_infoTimedOut.load()) return;
    for (int i = 0; i < InfoWaitSteps; ++i) {
        // The framing worker sets this flag from the parser's state, so this wait belongs on other
        // threads.
        if (m_radioInfoReceived.load() != 0) return;
        SleepMs(50);
    }
    if (m_radioInfoReceived.load() == 0) m_infoTimedOut.store(true);
}

void CSDR14Ctrl::StartAcquisition()
{
    uint8_t msg[16];
    m_acquisitionRequested.store(1);
    // The comma expression first builds the message in msg and then passes msg on; the other
    // senders here use the same form.
    SendASCP((ASCP_RunMessage(msg, m_receiverMode.load() & 0xFF, m_captureMode.load()), msg));
    if (m_messageCounter.load() < 20) Log(5, false, "SDR : Started acquisition.");
}

void CSDR14Ctrl::StopAcquisition()
{
    uint8_t msg[16];
    SendASCP((ASCP_StopMessage(msg, m_receiverMode.load() & 0xFF), msg));
    m_radioRunning.store(0);
    if (m_messageCounter.load() < 20) Log(5, false, "SDR : Stopped acquisition.");
}

// The offset is in raw sample units, as ReadSamples adds it before scaling. The low five bits of
// the gain parameter select a divisor when they are a multiple of 6 up to 24; other codes use 1.
// Code 6 gives 8, so 256 taps yield 256 / (307 * 8), about 0.104.
void CSDR14Ctrl::ComputeDcOffset()
{
    static const int kGain[] = {16, 8, 4, 2, 1};
    const int code = m_ifGainParameter.load() & 0x1F;
    const int g = code % 6 == 0 && code <= 24 ? kGain[code / 6] : 1;
    m_dcOffset.store(static_cast<double>(m_filterTaps) / (307.0 * g));
}

// The ring is replaced only while neither the parser (under the ring lock) nor the reader (counted
// in m_ringUsers) holds a pointer into it; the reader's index is never written here: the reader
// discards on request.
void CSDR14Ctrl::AllocSampleRing(int units)
{
    if (units < 1) units = 1;
    // The size stays a power of two because ReadSamples wraps its indices with a mask. Three units
    // need 393216 values and get 524288.
    uint32_t size = 262144;
    while (size < static_cast<uint32_t>(units) * 131072u) size <<= 1;
    std::lock_guard<std::mutex> g(m_ringLock);
    if (m_ring.size() != size) {
        // The pointers are withdrawn before the wait: a reader that enters later finds null and
        // leaves, so the wait concerns only those already inside.
        m_ascp.Ring = nullptr;
        m_ascp.RingSize = 0;
        m_ringData.store(nullptr);
        m_ringSize.store(0);
        while (m_ringUsers.load() != 0) std::this_thread::yield();
        m_ring.assign(size, 0);
    }
    m_ascp.RingWriteIndex.store(0, std::memory_order_release);
    m_ascp.Ring = m_ring.data();
    m_ascp.RingSize = size;
    m_ascp.AckCountdown = m_ascp.AckInterval;
    m_ascp.OverloadReported = 0;
    // The write index starts again at 0 while the reader's index is still the old one. The request
    // makes the next read begin at the write index instead of taking the difference for data.
    m_discardRequest.store(true);
    // The size is stored before the pointer, so a reader that finds the new ring also finds its
    // size.
    m_ringSize.store(size);
    m_ringData.store(m_ring.data());
}

bool CSDR14Ctrl::Start(int ringUnits, int captureMode)
{
    // Allows the transport up to 2.5 seconds, 50 steps of 50 ms, to open the port.
    for (int i = 0; i < 50 && !IsPortOpen(); ++i) SleepMs(50);
    if (!IsPortOpen()) {
        std::lock_guard<std::mutex> g(m_textLock);
        // An earlier error text is kept, as it may tell more than this one.
        if (m_errorText.empty()) m_errorText = std::string("START failed, ") + (m_networkMode ? "TCP/IP" : "USB") + " not open";
        Log(20, true, "SDR : Tried to 'Start' but port not open.");
        return false;
    }
    if (m_radioRunning.load() == 0) {
        m_captureMode.store(captureMode);
        if (m_complexMode != 0) {
            m_outputRate.store(m_adcClock.load() / LoadFilter(m_bandwidthIndex));
        } else {
            m_outputRate.store(m_adcClock.load());
            // The filter is not loaded in this mode, so its index is forgotten and the next start
            // in complex mode writes the registers again.
            m_loadedFilterIndex = -1;
            m_settingsChanged = true;
        }
        if (m_settingsChanged) {
            SetIFGain(m_ifGainParameter.load());
            SetRFGain(m_rfGain);
            SetADClockFrequency(m_adcClock.load());
            SetFrequency(m_frequencySet.load());
            // Cleared last, because each of the four setters above sets it again.
            m_settingsChanged = false;
        }
        const double rate = m_outputRate.load();
        // Above 197000 samples per second capture mode 0 is replaced by 1, before StartAcquisition
        // sends the mode.
        if (m_captureMode.load() == 0 && rate > 197000.0) m_captureMode.store(1);
        {
            std::lock_guard<std::mutex> g(m_ringLock);
            // Below the limit the interval follows the rate, which gives 48 at 100000 samples per
            // second, and never falls below 1. The block must end before AllocSampleRing, which
            // takes the same lock and copies this interval into the countdown.
            m_ascp.AckInterval = rate > 197000.0 ? 60 : std::max(1, static_cast<int>(rate / 2048.0));
        }
        ComputeDcOffset();
        AllocSampleRing(ringUnits);
        StartAcquisition();
        return true;
    }
    // The radio already runs. It is asked again only if the request had been withdrawn in the
    // meantime.
    if (m_acquisitionRequested.load() == 0) StartAcquisition();
    return true;
}

void CSDR14Ctrl::Stop()
{
    // Withdrawn even when the port is closed, so that a parser error restart does not begin the
    // acquisition again.
    m_acquisitionRequested.store(0);
    if (m_radioRunning.load() != 0 && IsPortOpen()) {
        StopAcquisition();
        for (int i = 0; i < 50 && m_radioRunning.load() != 0; ++i) SleepMs(10);
    }
}

// Sends the frequency in whole hertz and keeps the one that a 32-bit tuning word gives at the
// present clock. One step is clock / 2^32, about 0.0155 Hz at 66.7 MHz, and the word is truncated,
// so the kept value can lie slightly below the request. Start sends the kept value again, and the
// rounding then restores the same whole number.
void CSDR14Ctrl::SetFrequency(double hertz)
{
    WaitForRadioInfo();
    m_settingsChanged = true;
    const uint32_t f = static_cast<uint32_t>(static_cast<int64_t>(hertz + 0.5));
    uint8_t msg[16];
    SendASCP((ASCP_SetFrequencyMessage(msg, f), msg));
    const double clock = m_adcClock.load();
    const uint64_t k = static_cast<uint64_t>(clock + 0.5);
    // The shift is done in 64 bits, since f * 2^32 would not fit in 32. A clock of 0 gives word 0
    // instead of a division by zero.
    const uint64_t n = k == 0 ? 0 : (static_cast<uint64_t>(f) << 32) / k;
    m_frequencySet.store(static_cast<double>(n) * clock * std::ldexp(1.0, -32));
}

void CSDR14Ctrl::SetRFGain(int dB)
{
    WaitForRadioInfo();
    m_settingsChanged = true;
    m_rfGain = static_cast<int16_t>(dB);
    uint8_t msg[16];
    SendASCP((ASCP_SetRFGainMessage(msg, dB), msg));
}

// The parameter packs two fields, which are sent separately: the upper three bits and the low
// five. ComputeDcOffset uses the low five, so the offset is renewed here.
void CSDR14Ctrl::SetIFGain(int parameter)
{
    WaitForRadioInfo();
    m_settingsChanged = true;
    m_ifGainParameter.store(parameter);
    ComputeDcOffset();
    uint8_t msg[16];
    SendASCP((ASCP_SetIFGainMessage(msg, parameter & 0xE0, parameter & 0x1F), msg));
}

void CSDR14Ctrl::SetADClockFrequency(double hertz)
{
    WaitForRadioInfo();
    m_settingsChanged = true;
    // Receiver type 1 also keeps the clock in its user area, where CheckEepromClock finds it when
    // the receiver reports its name.
    if (m_usb && m_usb->ReceiverType() == 1) SetEepromUserWord(0, static_cast<uint32_t>(hertz + 0.5));
    m_adcClock.store(hertz);
    uint8_t msg[16];
    SendASCP((ASCP_SetADClockMessage(msg, m_ifGainParameter.load() & 0xE0, static_cast<uint32_t>(hertz + 0.5)), msg));
}

void CSDR14Ctrl::SetBandwidth(int index)
{
    WaitForRadioInfo();
    m_settingsChanged = true;
    index = AD6620_ValidFilterIndex(index);
    // Read before Stop, which clears the request.
    const bool wasRequested = m_acquisitionRequested.load() != 0;
    if (index != m_bandwidthIndex) Stop();
    if (!m_networkMode && m_usb) m_receiverType = m_usb->ReceiverType();
    if (m_receiverType == 1) {
        m_complexMode = 1;
        // For receiver type 1 the indices from 6 up all stand for filter 12.
        if (index >= 6) index = 12;
    }
    m_bandwidthIndex = static_cast<int16_t>(index);
    if (m_complexMode != 0) {
        // Presets are numbered from 1, filter indices from 0.
        m_preset.SetPreset(index + 1);
        m_outputRate.store(m_adcClock.load() / m_preset.TotalDecimationRate);
        m_filterTaps = static_cast<int>(m_preset.RCFTaps);
        ComputeDcOffset();
    } else {
        m_outputRate.store(m_adcClock.load());
    }
    if (wasRequested) StartAcquisition();
}

void CSDR14Ctrl::SetReceiverMode(int mode)
{
    // Receiver type 1 has a single mode, whatever the caller asks for.
    if (m_receiverType == 1) mode = 0x81;
    if (mode != m_receiverMode) Stop();
    m_settingsChanged = true;
    m_receiverMode.store(mode);
    // Bit 7 of the mode selects complex samples: 0x81 sets it. Without it the output rate is the
    // full converter clock.
    m_complexMode = (mode & 0x80) != 0 ? 1 : 0;
    if (m_complexMode == 0) m_outputRate.store(m_adcClock.load());
    ComputeDcOffset();
}

// A receiver on the network filters with what it has: no registers are written to it.
int CSDR14Ctrl::LoadFilter(int index)
{
    index = AD6620_ValidFilterIndex(index);
    m_preset.SetPreset(index + 1);
    m_filterTaps = static_cast<int>(m_preset.RCFTaps);
    if (index != m_loadedFilterIndex.load() && !m_networkMode && UsbOpen()) {
        // The lambda captures nothing, as the callback is a plain function with a context pointer;
        // the object travels through that pointer.
        AD6620_WritePreset(
            m_preset, [](void* c, uint16_t a, uint32_t v) { static_cast<CSDR14Ctrl*>(c)->WriteAD6620Register(a, v); },
            this);
        m_loadedFilterIndex.store(index);
    }
    return m_preset.TotalDecimationRate;
}

void CSDR14Ctrl::WriteAD6620Register(uint16_t address, uint32_t value)
{
    uint8_t msg[16];
    SendASCP((ASCP_RegisterWriteMessage(msg, address, value), msg));
    std::this_thread::yield();
}

uint32_t CSDR14Ctrl::GetEepromUserWord(int offset) const
{
    uint8_t ua[FT_EEPROM_USER_AREA_SIZE] = {};
    if (m_usb == nullptr || offset < 0 || offset + 4 > FT_EEPROM_USER_AREA_SIZE) return 0;
    m_usb->UserArea(ua);
    // The lowest byte comes first, matching the order in which SetEepromUserWord stores it. An
    // offset without room for four bytes has returned 0 above.
    return static_cast<uint32_t>(ua[offset]) | (static_cast<uint32_t>(ua[offset + 1]) << 8) |
           (static_cast<uint32_t>(ua[offset + 2]) << 16) | (static_cast<uint32_t>(ua[offset + 3]) << 24);
}

// Writes the whole user area only when the word changes, and never while the driver reports an
// error or the area could not be read (the other bytes would be overwritten with guesses).
void CSDR14Ctrl::SetEepromUserWord(int offset, uint32_t value)
{
    uint8_t ua[FT_EEPROM_USER_AREA_SIZE] = {};
    if (m_networkMode || m_usb == nullptr || offset < 0 || offset + 4 > FT_EEPROM_USER_AREA_SIZE) return;
    // The area is read first because it is written back whole, with just four bytes changed.
    if (!m_usb->UserArea(ua)) return;
    if (GetEepromUserWord(offset) == value) return;
    for (int k = 0; k < 4; ++k) ua[offset + k] = static_cast<uint8_t>(value >> (8 * k));
    m_usb->WriteUserArea(ua);
}

// The SDR-IQ keeps its calibrated clock in its EEPROM user area (bytes 0..3). A plausible stored
// clock is the receiver's own calibration and replaces ours; an implausible one (a blank or
// foreign EEPROM) is overwritten with ours.
void CSDR14Ctrl::CheckEepromClock()
{
    if (m_usb == nullptr || m_usb->ReceiverType() != 1) return;
    const uint32_t stored = GetEepromUserWord(0);
    // Both bounds are included, so these are the whole numbers strictly between 66664667 and
    // 66668667.
    if (stored >= 66664668u && stored <= 66668666u) {
        m_adcClock.store(stored);
        // Once confirmed, ClockReport no longer replaces this clock with the one the receiver
        // reports.
        m_clockConfirmed.store(true);
    } else {
        double clock = m_adcClock.load();
        if (!(clock > 66664667.0 && clock < 66668667.0)) {
            clock = kNominalClock;
            m_adcClock.store(clock);
            m_clockConfirmed.store(true);
        }
        SetEepromUserWord(0, static_cast<uint32_t>(clock + 0.5));
    }
    SendClockItem();
}

// Sends the clock without waiting for the radio information. It is reached from OnMessage on the
// framing worker, and that worker is the one that would have to end such a wait.
void CSDR14Ctrl::SendClockItem()
{
    if (m_usb == nullptr || m_usb->ReceiverType() != 1) return;
    uint8_t msg[16];
    SendASCP((ASCP_SetADClockMessage(msg, m_ifGainParameter.load() & 0xE0, static_cast<uint32_t>(m_adcClock.load() + 0.5)), msg));
}

double CSDR14Ctrl::GetFrequency()
{
    WaitForRadioInfo();
    return m_frequencySet.load();
}

double CSDR14Ctrl::GetADClockFrequency()
{
    WaitForRadioInfo();
    return m_adcClock.load();
}

const char* CSDR14Ctrl::GetSerialNumber()
{
    WaitForRadioInfo();
    // The parser changes these strings under the same lock, so the copy cannot catch one half
    // written.
    std::lock_guard<std::mutex> g(m_textLock);
    // A copy of its own, not the error text's: callers format the serial number and the error
    // text in one call (the device report), so neither getter may overwrite the other's answer.
    static thread_local std::string serial;
    serial = m_ascp.SerialNumber;
    return serial.c_str();
}

const char* CSDR14Ctrl::GetReceiverName()
{
    std::lock_guard<std::mutex> g(m_textLock);
    // The pointer stays valid until the same thread asks for the name again.
    static thread_local std::string name;
    name = m_ascp.ReceiverName;
    return name.c_str();
}

double CSDR14Ctrl::GetSampleRate(int index)
{
    // A negative index asks for the present output rate. Other indices compute a rate for the list
    // from the clock alone and do not wait for the receiver.
    if (index < 0) {
        WaitForRadioInfo();
        return m_outputRate.load();
    }
    double clock = m_adcClock.load();
    // A clock more than ten percent off the nominal one is ignored here, so the listed rates stay
    // plausible.
    if (clock < 60000000.3 || clock > 73333333.7) clock = kNominalClock;
    return clock / SDRIQ_DecimationForRateIndex(index);
}

const char* CSDR14Ctrl::GetLastErrorText()
{
    std::lock_guard<std::mutex> g(m_textLock);
    char text[120] = "";
    char name[40];
    // The first source with something to say wins: a stored text, then parser errors, lost frames
    // and the first recorded error. With none of them the answer is an empty text.
    if (!m_errorText.empty()) {
        m_lastErrorText = m_errorText;
        return m_lastErrorText.c_str();
    }
    if (m_parserErrors.load() > 0) {
        std::snprintf(text, sizeof text, "%d parser errors encountered", m_parserErrors.load());
    } else if (m_lostFrames.load() > 0) {
        std::snprintf(text, sizeof text, "possibly lost %d frames", m_lostFrames.load());
    } else if (m_firstErrorKind.load() != 0) {
        std::snprintf(text, sizeof text, "%s", ErrorCodeToString(m_firstErrorKind.load(), name, sizeof name));
    }
    m_lastErrorText = text;
    return m_lastErrorText.c_str();
}

// A tone whose frequency sweeps through the whole band, so the display chain can be checked
// without a signal at the antenna.
void CSDR14Ctrl::MakeTestTone(float* i, float* q, int count)
{
    constexpr double kTwoPi = 6.283185308;
    for (int k = 0; k < count; ++k) {
        i[k] = static_cast<float>(0.5 * std::cos(m_tonePhase));
        q[k] = static_cast<float>(0.5 * std::sin(m_tonePhase));
        m_tonePhase += m_toneStep;
        if (m_tonePhase > kTwoPi) m_tonePhase -= kTwoPi;
        // The step grows by 0.00001 radian per sample. From 2.0 it jumps to -2.0, so one sweep
        // takes 400000 samples.
        m_toneStep += 0.00001;
        if (m_toneStep > 2.0) m_toneStep -= 4.0;
    }
}

// Returns the number of pairs copied, 0 when there are too few, and -1 without a ring. Bit 0 of
// flags asks for all or nothing: 100 pairs waiting for a count of 128 give 0 with it and 100
// without it.
int CSDR14Ctrl::ReadSamples(float* i, float* q, int count, int flags)
{
    // Counted in before the pointer is loaded; the other way round AllocSampleRing could replace
    // the ring between the two.
    const CRingUser user(m_ringUsers);
    const int16_t* ring = m_ringData.load();
    const uint32_t size = m_ringSize.load();
    if (ring == nullptr || size == 0) return -1;
    const uint32_t mask = size - 1;
    // The acquire order makes the samples written before this index visible to the copy below.
    const uint32_t write = m_ascp.RingWriteIndex.load(std::memory_order_acquire) & mask;
    uint32_t read = m_readIndex.load() & mask;
    // Drops the backlog, including an index that belonged to a previous ring.
    if (m_discardRequest.exchange(false)) read = write;
    // The indices count single values and a pair takes two. With size 262144, read 262140 and
    // write 4 the masked difference is 8, so 4 pairs wait.
    const int waiting = static_cast<int>(((write - read) & mask) / 2);
    if ((flags & 1) != 0 ? waiting < count : waiting == 0) {
        m_readIndex.store(read);
        return 0;
    }
    if (count > waiting) count = waiting;
    if (DebugTestTone.load()) {
        MakeTestTone(i, q, count);
        m_readIndex.store((read + static_cast<uint32_t>(count)) & mask);
        return count;
    }
    const float dc = static_cast<float>(m_dcOffset.load());
    constexpr float kScale = 1.0f / 32768.0f;
    // In runs up to the ring's end: a straight loop the compiler can vectorise, no mask per value.
    // The indices move by whole pairs, so a run of at least one pair remains until the wrap.
    for (int done = 0; done < count;) {
        const int run = std::min(count - done, static_cast<int>((size - read) / 2));
        // Happens only when read stands on the ring's last value: the pair is then split, with its
        // second half at index 0.
        if (run <= 0) {
            i[done] = (ring[read] + dc) * kScale;
            q[done] = (ring[(read + 1) & mask] + dc) * kScale;
            ++done;
            read = (read + 2) & mask;
            continue;
        }
        const int16_t* src = ring + read;
        float* di = i + done;
        float* dq = q + done;
        for (int k = 0; k < run; ++k) {
            di[k] = (src[2 * k] + dc) * kScale;
            dq[k] = (src[2 * k + 1] + dc) * kScale;
        }
        done += run;
        read = (read + 2u * static_cast<uint32_t>(run)) & mask;
    }
    m_readIndex.store(read);
    return count;
}

// --- Framing worker ---

void CSDR14Ctrl::ClockReport(uint32_t hertz)
{
    // The first plausible report settles the clock; later ones, and those outside 60 to 100 MHz,
    // are ignored.
    if (m_clockConfirmed.load() || hertz < 60000000u || hertz > 100000000u) return;
    const uint32_t expected = static_cast<uint32_t>(m_adcClock.load() + 0.5);
    char text[120];
    // A difference of 1 Hz passes as rounding. Adding on either side avoids an unsigned
    // subtraction that could wrap below zero.
    if (hertz > expected + 1 || hertz + 1 < expected) {
        std::snprintf(text, sizeof text, "SDR reports fclk=%ld, expected %ld !?", static_cast<long>(hertz), static_cast<long>(expected));
        DEBUG_EnterErrorHistory(10, 0, -1.0, "%s", text);
        m_adcClock.store(hertz);
    } else {
        DEBUG_EnterErrorHistory(5, 0, -1.0, "SDR reports fclk=%ld Hz (integer), ok.", static_cast<long>(hertz));
    }
    m_clockConfirmed.store(true);
}

// Parses one framed message under both locks and copies the state into atomics, so that other
// threads can poll it without waiting for the parser. What the outcome asks for is done after the
// locks are released, so sending and logging do not hold up the threads that need them.
void CSDR14Ctrl::OnMessage()
{
    T_AscpOutcome o;
    {
        std::lock_guard<std::mutex> ring(m_ringLock);
        std::lock_guard<std::mutex> text(m_textLock);
        o = ParseASCPmsg(&m_ascp, m_framer.Msg, m_framer.MsgLength);
        m_radioRunning.store(m_ascp.RadioRunning);
        m_radioInfoReceived.store(m_ascp.RadioInfoReceived);
        m_lostFrames.store(m_ascp.LostFrames);
        m_parserErrors.store(m_ascp.ParserErrors);
        if (m_ascp.AnswerReceived != 0) {
            // The parser's mark is cleared as it is passed on, so one answer is signalled once.
            m_ascp.AnswerReceived = 0;
            m_answerReceived.store(1);
        }
    }
    if (!o.Accepted) SetError(7, __LINE__);
    if (o.PostState >= 0) PostState(o.PostState);
    if (o.ClockReported) ClockReport(o.ReportedClock);
    if (o.NameReceived && !m_networkMode) CheckEepromClock();
    if (o.SendAck) {
        uint8_t ack[4];
        SendASCP((ASCP_DataAckMessage(ack), ack));
    }
    char text[128];
    int level = 0;
    bool counted = false;
    if (ASCP_NoteText(o, text, sizeof text, &level, &counted)) Log(level, counted, text);
}

void CSDR14Ctrl::FeedFramer(const uint8_t* bytes, int n)
{
    for (int k = 0; k < n;) {
        T_AscpFrameStep step;
        // Takes bytes up to the next event and returns how many it used. A chunk may hold several
        // messages, and a message may continue in the next chunk because the framer keeps its
        // state.
        k += ASCP_FeedBytes(&m_framer, bytes + k, n - k, &step);
        if (step == T_AscpFrameStep::Message) {
            OnMessage();
        } else if (step == T_AscpFrameStep::FramingError) {
            std::lock_guard<std::mutex> ring(m_ringLock);
            // The first counter is the total that GetLastErrorText reports. The second is reset by
            // a restart and decides when one is due.
            m_ascp.ParserErrors++;
            m_ascp.RecentParserErrors++;
            m_parserErrors.store(m_ascp.ParserErrors);
        }
    }
}

// Runs on the framing worker, which may therefore reset the framer directly. It stops the
// receiver, empties everything in between and starts afresh.
void CSDR14Ctrl::RestartAfterParserErrors()
{
    m_acquisitionRequested.store(0);
    StopAcquisition();
    {
        std::lock_guard<std::mutex> ring(m_ringLock);
        m_ascp.LostFrames++;
        m_lostFrames.store(m_ascp.LostFrames);
    }
    m_discardRequest.store(true);
    m_fifo.Clear();
    // Gives data still under way time to arrive, which is why the discard and the clearing are
    // repeated afterwards.
    SleepMs(100);
    m_discardRequest.store(true);
    m_fifo.Clear();
    ASCP_ResetFramer(&m_framer);
    StartAcquisition();
    std::lock_guard<std::mutex> ring(m_ringLock);
    // Reset last, so that the errors which led here do not cause another restart on the next pass.
    m_ascp.RecentParserErrors = 0;
}

void CSDR14Ctrl::FifoThread()
{
    if (m_fifoThreadLogs.fetch_add(1) < 10) DEBUG_EnterErrorHistory(5, 0, -1.0, "SDR : FIFO thread function started.");
    std::vector<uint8_t> chunk(kFifoChunk);
    while (m_workersRun.load()) {
        RECEIVER_PASS(SDR14_LineFifo);
        // The wait is limited to 100 ms, so the loop looks at the run flag and the reset request
        // even when no data comes.
        if (m_fifo.Used() == 0) m_fifo.WaitForData(100);
        // Done before the next read, so bytes of a new connection are not joined to a message left
        // half finished.
        if (m_framerResetRequest.exchange(false)) ASCP_ResetFramer(&m_framer);
        int n;
        RECEIVER_PASS(SDR14_LineFifo);
        while (m_workersRun.load() && (n = m_fifo.Read(chunk.data(), kFifoChunk)) > 0) FeedFramer(chunk.data(), n);
        int recent;
        {
            std::lock_guard<std::mutex> ring(m_ringLock);
            recent = m_ascp.RecentParserErrors;
        }
        if (recent > kMaxRecentParserErrors) {
            if (m_fifoThreadLogs.fetch_add(1) < 10) {
                DEBUG_EnterErrorHistory(10, 0, -1.0, "SDR : Too many parser errors (%d).", recent);
            }
            RECEIVER_PASS(SDR14_LineFifo);
            // Without a requested acquisition there is nothing to restart, and the count stays as
            // it is.
            if (m_acquisitionRequested.load() != 0) RestartAfterParserErrors();
        }
    }
    DEBUG_EnterErrorHistory(5, 0, -1.0, "SDR : FIFO thread function ended.");
}
