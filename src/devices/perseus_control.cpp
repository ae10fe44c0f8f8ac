// The Perseus receiver's control: driver loading, receiver set-up, settings and the input ring.
#include "devices/perseus_control.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "devices/receiver_rates.h"
#include "devices/receiver_source_lines.h"
#include "devices/ring_users.h"
#include "platform/library_names.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"

std::atomic<bool> PERSEUS_PanelNeedsRefresh{false};

namespace {

constexpr const char* kDriverName = "perseususb.dll";

// The FPGA bitstreams of each rate index, newest first; null ends a list.
constexpr const char* kBitstreams[PERSEUS_NUM_RATE_INDICES][3] = {
    {"perseus125k24v21", "perseus125k24v11", nullptr},
    {"perseus250k24v21", "perseus250k24v11", nullptr},
    {"perseus500k24v21", "perseus500k24v11", nullptr},
    {"perseus1m24v21", "perseus1m24v20", "perseus1m24v11"},
    {"perseus2m24v21", "perseus2m24v20", nullptr},
    {"perseus48k24v31", nullptr, nullptr},
    {"perseus96k24v31", nullptr, nullptr},
    {"perseus192k24v31", nullptr, nullptr},
};
// ConfigureFpga uses one index for both this table and PERSEUS_DividerForRateIndex, so the two
// counts must agree.
static_assert(PERSEUS_NUM_RATE_INDICES == PERSEUS_RATE_INDICES);

// The 8-byte descriptor handed to the driver with a bitstream: the decimation it was built for
// (32 bits, little endian) and the bitstream's version digits, so a driver can tell whether a
// file belongs to the rate asked for.
void BitstreamDescriptor(int32_t divider, const char* name, uint8_t out[8])
{
    // Bytes 6 and 7 stay 0. For divider 1664 (0x680) and "perseus48k24v31" the descriptor starts
    // 80 06 00 00 in hex, followed by the characters '3' and '1'.
    std::memset(out, 0, 8);
    for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(static_cast<uint32_t>(divider) >> (8 * b));
    const size_t n = std::strlen(name);
    if (n >= 2) {
        out[4] = static_cast<uint8_t>(name[n - 2]);
        out[5] = static_cast<uint8_t>(name[n - 1]);
    }
}

int64_t NowNs()
{
    // The steady clock is unaffected by changes of the system time, which would falsify the quiet
    // time measured in WaitForQuietCallback.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename T>
T Resolve(void* module, const char* name)
{
    // dlsym gives null for a function the library lacks; callers test the pointer before they use
    // it.
    return reinterpret_cast<T>(dlsym(module, name));
}

// 24-bit little-endian two's complement.
inline int32_t Read24(const uint8_t* p)
{
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
    // Shifting up by 8 puts the sample's sign bit into bit 31, and the signed shift back copies it
    // down: bytes FF FF FF become 0xFFFFFF00, then -1.
    return static_cast<int32_t>(u << 8) >> 8;
}

// Full scale of 2^23 becomes 256.
constexpr float kSampleScale = 1.0f / 32768.0f;

// count I/Q pairs of 24-bit values into floats.
void ConvertSamples(const uint8_t* src, float* i, float* q, int count)
{
    for (int n = 0; n < count; ++n, src += PERSEUS_BYTES_PER_SAMPLE) {
        i[n] = static_cast<float>(Read24(src)) * kSampleScale;
        q[n] = static_cast<float>(Read24(src + 3)) * kSampleScale;
    }
}

}  // namespace

CPerseusCtrl::CPerseusCtrl() = default;

CPerseusCtrl::~CPerseusCtrl()
{
    // Close must run while m_valid is still true, since it returns at once otherwise and the
    // driver and ring would be left behind.
    Close();
    m_valid = false;
}

// --- Rate, band and attenuator tables ---

double CPerseusCtrl::SampleRateForRateIndex(double adcClockHz, int32_t index)
{
    return PERSEUS_SampleRateForRateIndex(adcClockHz, index);
}

int32_t CPerseusCtrl::PreselectorBandForFrequency(double hertz)
{
    // Upper limits in Hz, each exclusive: 1699999.9 is cut to 1699999 and gives band 0, 1700000
    // gives band 1, and anything from 32 MHz up gives band 10.
    static constexpr int64_t kUpper[] = {1700000, 2100000, 3000000, 4200000, 6000000,
                                         8400000, 12000000, 17000000, 24000000, 32000000};
    const auto f = static_cast<int64_t>(hertz);
    for (int32_t band = 0; band < 10; ++band) {
        if (f < kUpper[band]) return band;
    }
    return 10;
}

int32_t CPerseusCtrl::AttenuatorIndexForDb(int32_t dB)
{
    // Values between the steps go to the weaker attenuation: -15 gives index 1, as -10 does.
    // Positive values give 0, and everything from -30 down gives 3.
    if (dB > -10) return 0;
    if (dB > -20) return 1;
    if (dB > -30) return 2;
    return 3;
}

double CPerseusCtrl::GetSampleRate(int32_t index) const
{
    if (index < 0) return m_outputRate.load();
    return SampleRateForRateIndex(m_adClock.load(), index);
}

// --- Errors ---

void CPerseusCtrl::SetError(const char* text)
{
    // Text longer than the member is cut to fit and stays terminated.
    std::snprintf(m_errorText, sizeof m_errorText, "%s", text);
}

void CPerseusCtrl::SetErrorIfEmpty(const char* text)
{
    // Keeps an earlier message, so that a follow-up failure doesn't hide its cause.
    if (m_errorText[0] == '\0') SetError(text);
}

// --- The driver library ---

bool CPerseusCtrl::SetDLLFolder(const char* path)
{
    if (path == nullptr) return true;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // This folder serves both LoadDriver and ConfigureFpga; a change has no effect on a library
    // that is already loaded.
    m_folder.assign(path, strnlen(path, 1023));
    return true;
}

bool CPerseusCtrl::LoadDriver()
{
    void* module = nullptr;
    std::string loaded;
    for (const std::string& candidate : PLAT_LibraryCandidatePaths(kDriverName, m_folder)) {
        // The first candidate that loads wins. RTLD_NOW makes a library with unresolved functions
        // fail here, where the next candidate can be tried, and not in a later call.
        module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            loaded = candidate;
            break;
        }
    }
    if (module == nullptr) return false;
    T_PerseusDriver d;
    d.Module = module;
    d.FileName = loaded;
    d.Open = Resolve<PERSEUS_FnOpen>(module, "Open");
    d.Close = Resolve<PERSEUS_FnClose>(module, "Close");
    d.FirmwareDownload = Resolve<PERSEUS_FnFirmwareDownload>(module, "FirmwareDownload");
    d.FpgaConfig = Resolve<PERSEUS_FnFpgaConfig>(module, "FpgaConfig");
    d.GetDeviceName = Resolve<PERSEUS_FnGetDeviceName>(module, "GetDeviceName");
    d.GetFriendlyDeviceName = Resolve<PERSEUS_FnGetFriendlyDeviceName>(module, "GetFriendlyDeviceName");
    d.SetAttenuator = Resolve<PERSEUS_FnSetAttenuator>(module, "SetAttenuator");
    d.SetPreselector = Resolve<PERSEUS_FnSetPreselector>(module, "SetPreselector");
    d.Sio = Resolve<PERSEUS_FnSio>(module, "Sio");
    d.GetInputData = Resolve<PERSEUS_FnGetInputData>(module, "GetInputData");
    d.StartAsyncInput = Resolve<PERSEUS_FnStartAsyncInput>(module, "StartAsyncInput");
    d.StopAsyncInput = Resolve<PERSEUS_FnStopAsyncInput>(module, "StopAsyncInput");
    d.EepromRead = Resolve<PERSEUS_FnEepromRead>(module, "EepromRead");
    d.GetDLLVersion = Resolve<PERSEUS_FnGetDLLVersion>(module, "GetDLLVersion");
    // Missing functions don't fail the load. The member is replaced only once a library is loaded,
    // so a failed attempt leaves it as it was.
    m_driver = d;
    return true;
}

void CPerseusCtrl::UnloadDriver()
{
    if (m_driver.Module != nullptr && dlclose(m_driver.Module) != 0) SetErrorIfEmpty("PerseusFreeDLL() failed !!");
    // Clears every function pointer along with the handle, so that the null tests before driver
    // calls also hold after unloading.
    m_driver = T_PerseusDriver{};
}

void CPerseusCtrl::SendControlBlock()
{
    // The whole block goes out each time, so every caller changes only its own part and leaves the
    // rest: byte 0 holds the input bit (0) and the preamplifier bits (1 and 2), bytes 1 to 4 the
    // tuning word.
    if (m_driver.Sio != nullptr) m_driver.Sio(m_control, sizeof m_control);
}

// --- Opening ---

bool CPerseusCtrl::IsOpen() const
{
    // Waits for the lock, so it can block for as long as another thread is inside Open;
    // GetStatusText is the call that doesn't wait.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_dllLoaded && m_receiverOpen;
}

std::string CPerseusCtrl::GetStatusText() const
{
    // The lock is tried once and, if taken, held until the text is built, so that the flags and
    // the error text belong to the same moment.
    const std::unique_lock<std::recursive_mutex> guard(m_lock, std::try_to_lock);
    if (!guard.owns_lock()) return "Receiver: Perseus\nbusy (opening or starting)";
    // The serial number is known once the receiver answered ("??????" until then).
    const bool serialKnown = m_receiverOpen && m_serialNumber[0] != '\0' && m_serialNumber[0] != '?';
    char text[320];
    std::snprintf(text, sizeof text, "Receiver: Perseus%s%s\ndriver %s, receiver %s, %s\nfs = %.1f Hz",
                  serialKnown ? ", S/N " : "", serialKnown ? m_serialNumber : "",
                  m_dllLoaded ? "loaded" : "not loaded", m_receiverOpen ? "open" : "closed",
                  m_inputRunning.load() ? "running" : "stopped", m_outputRate.load());
    std::string status = text;
    if (m_errorText[0] != '\0') status += std::string("\nPERSEUS: ") + m_errorText;
    return status;
}

bool CPerseusCtrl::Open()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_initFailed) return false;
    // A repeated call doesn't open again; it reports the state left by the first one.
    if (m_dllLoaded) return m_receiverOpen;
    if (OpenLocked()) return true;
    // If the library itself couldn't be loaded, m_dllLoaded is still false and m_initFailed stays
    // clear, so a later Open tries again, for instance after SetDLLFolder. A failure after loading
    // is final.
    if (m_dllLoaded) {
        // The receiver is closed before UnloadDriver, because the driver's Close lies in the
        // library being unloaded.
        if (m_receiverOpen && m_driver.Close != nullptr) m_driver.Close();
        m_receiverOpen = false;
        m_initFailed = true;
        m_dllLoaded = false;
        SleepMs(50);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Failed to init Perseus, unloading the DLL");
        UnloadDriver();
    }
    return false;
}

void CPerseusCtrl::LogEeprom()
{
    uint8_t e[12] = {};
    // The data is only logged, so a missing function or a failed read (0) is passed over and
    // opening goes on.
    if (m_driver.EepromRead == nullptr || m_driver.EepromRead(e, 8, sizeof e) == 0) return;
    const auto serial = static_cast<int16_t>(e[0] | (e[1] << 8));
    const auto product = static_cast<uint16_t>(e[2] | (e[3] << 8));
    const uint8_t* sig = e + 6;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "  Microtelecom product code: 0x%04X", product);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0,
                            "  Perseus serial number    : %05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX", serial,
                            static_cast<unsigned short>(sig[5]), static_cast<unsigned short>(sig[4]),
                            static_cast<unsigned short>(sig[3]), static_cast<unsigned short>(sig[2]),
                            static_cast<unsigned short>(sig[1]), static_cast<unsigned short>(sig[0]));
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "  Hardware version/revision: %d.%d", e[5], e[4]);
}

// Works in the order the steps depend on each other: library, receiver, firmware, bitstream,
// settings. It returns at the first failure without undoing anything; m_dllLoaded and
// m_receiverOpen tell Open what to close and unload.
bool CPerseusCtrl::OpenLocked()
{
    RECEIVER_PASS(PERSEUS_Line);
    if (!LoadDriver()) {
        SetError("Couldn't load the Perseus driver library (libperseususb.so)");
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "%s", m_errorText);
        return false;
    }
    // Set before the next steps, since Open unloads the library after a failure only if this flag
    // is set.
    m_dllLoaded = true;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "Loaded the Perseus driver library from \"%s\".", m_driver.FileName.c_str());
    m_dllVersion = m_driver.GetDLLVersion != nullptr ? m_driver.GetDLLVersion() : 0;
    // The upper 16 bits are the major number and the lower 16 the minor one: 0x00030002 is logged
    // as 3.2.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "  Perseus DLL version      : %d.%d .",
                            static_cast<int>((static_cast<uint32_t>(m_dllVersion) >> 16) & 0xFFFF),
                            static_cast<int>(m_dllVersion & 0xFFFF));
    RECEIVER_PASS(PERSEUS_Line);
    m_receiverOpen = m_driver.Open != nullptr && m_driver.Open() != 0;
    if (!m_receiverOpen) {
        SetError("Perseus receiver not detected");
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "%s", m_errorText);
        return false;
    }
    LogEeprom();
    RECEIVER_PASS(PERSEUS_Line);
    // Here 0 means success, unlike Open and StartAsyncInput, where 0 means failure. A missing
    // function counts as a failed download.
    const int32_t firmware = m_driver.FirmwareDownload != nullptr ? m_driver.FirmwareDownload(nullptr) : -1;
    if (firmware != 0) {
        SetError("Failed to download the Perseus firmware");
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "%s", m_errorText);
        return false;
    }
    const int32_t index = m_rateIndex.load();
    m_bitstreamLoaded = false;  // the stored index is configured anew
    // The index equals the stored one, so with m_bitstreamLoaded still set this call would return
    // at its first test and leave the FPGA unconfigured. It also allocates the ring.
    if (!SetSampleRateIndex(index)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Failed to downloaded Perseus FPGA, bitstream nr. %d !",
                                index);
        return false;
    }
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "Successfully downloaded Perseus FPGA, bitstream nr. %d .",
                            index);
    // While the receiver was closed these setters only stored their values; calling them again now
    // sends them to the driver. In automatic mode SetPreselector already picks the band from the
    // stored frequency, so SetVFOFrequency finds it unchanged.
    SetAttenuator(m_attenuation);
    SetPreselector(m_preselectorMode);
    SetPreamp(m_preamp);
    SetVFOFrequency(m_vfoFrequency.load());
    return true;
}

// --- Sample rate and FPGA ---

bool CPerseusCtrl::ConfigureFpga(int32_t index)
{
    if (index < 0 || index >= PERSEUS_NUM_RATE_INDICES) {
        SetError("FPGA configuration file not found");
        return false;
    }
    int32_t result = -1;
    // Only result 1 (file not found) moves on to the next older bitstream; success or any other
    // error ends the search. For index 3 that means v21, then v20, then v11.
    for (const char* name : kBitstreams[index]) {
        if (name == nullptr) break;
        // The driver gets the bitstream's full path: the working directory stays the program's.
        std::string path = m_folder;
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        uint8_t descriptor[8];
        BitstreamDescriptor(PERSEUS_DividerForRateIndex(index), name, descriptor);
        RECEIVER_PASS(PERSEUS_Line);
        result = m_driver.FpgaConfig != nullptr ? m_driver.FpgaConfig(path.c_str(), descriptor) : -1;
        if (result != 1) break;
    }
    switch (result) {
        case 0: return true;
        case 1: SetError("FPGA configuration file not found"); break;
        case 2: SetError("USB I/O Error: unable to configure the Perseus FPGA"); break;
        case 3: SetError("Can't configure Perseus FPGA, FX2 firmware not loaded"); break;
        default: break;
    }
    return false;
}

bool CPerseusCtrl::SetSampleRateIndex(int32_t index)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (index == m_rateIndex.load() && m_bitstreamLoaded) return true;
    const bool wasRunning = m_inputRunning.load();
    // The input must stop first: the driver was started with the old block size and would go on
    // delivering blocks of that length into a ring laid out for another.
    if (wasRunning) StopInputLocked();
    m_rateIndex.store(index);
    m_outputRate.store(SampleRateForRateIndex(m_adClock.load(), index));
    AllocInputBuffer(m_outputRate.load());
    // Without an open receiver the index, rate and ring are all there is to set; OpenLocked loads
    // the bitstream later.
    if (!(m_dllLoaded && m_receiverOpen)) return true;
    m_bitstreamLoaded = ConfigureFpga(index);
    if (m_bitstreamLoaded && wasRunning) StartInputLocked();
    return m_bitstreamLoaded;
}

void CPerseusCtrl::SetADClockFrequency(double hertz)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A clock outside 50 to 100 MHz is ignored. The lower limit also keeps zero out of the
    // division in SetVFOFrequency.
    if (hertz < 50e6 || hertz > 100e6 || hertz == m_adClock.load()) return;
    m_adClock.store(hertz);
    m_outputRate.store(SampleRateForRateIndex(hertz, m_rateIndex.load()));
}

// --- The ring ---

void CPerseusCtrl::FreeRing()
{
    // The pointer is cleared before the count is read: whoever enters afterwards finds null, and
    // whoever holds the old pointer is still counted. The caller must not be counted as a ring
    // user itself, or the wait below would never end.
    uint8_t* old = m_ring.exchange(nullptr);
    m_ringSize.store(0);
    // The callback or the reader may still be inside; the ring goes once both have left it.
    while (m_ringUsers.load() != 0) std::this_thread::yield();
    UTL_free(old);
}

void CPerseusCtrl::AllocInputBuffer(double outputRate)
{
    // The factor doubles with the rate, so from 125 k to 2 M samples/s a block lasts about 22 ms:
    // 16 * 1020 = 16320 bytes are 2720 pairs at 125 k, and 256 * 1020 = 261120 bytes are 43520
    // pairs at 2 M.
    int32_t factor = 256;
    if (outputRate < 250000.0) {
        factor = 16;
    } else if (outputRate < 500000.0) {
        factor = 32;
    } else if (outputRate < 1000000.0) {
        factor = 64;
    } else if (outputRate < 2000000.0) {
        factor = 128;
    }
    const int32_t blockSize = factor * 1020;
    // A rate change that keeps the block size keeps the ring too, with what is unread in it.
    if (m_ring.load() != nullptr && blockSize == m_blockSize.load()) return;
    FreeRing();
    auto* ring = static_cast<uint8_t*>(UTL_NamedMalloc("PerseusF", blockSize * PERSEUS_RING_BLOCKS));
    if (ring == nullptr) {
        m_blockSize.store(0);
        return;
    }
    // Indices and sizes are set while the pointer is still null, so the callback and the reader
    // can't combine a new ring with old values. The pointer has to stay the last store.
    m_writeIndex.store(0);
    m_readIndex.store(0);
    m_blockSize.store(blockSize);
    m_ringSize.store(blockSize * PERSEUS_RING_BLOCKS);
    m_ring.store(ring);
}

uint8_t CPerseusCtrl::AsyncInputCallback(const void* block, void* context)
{
    auto* self = static_cast<CPerseusCtrl*>(context);
    RECEIVER_PASS(PERSEUS_LineUsb);
    // Noted before the tests below, so that WaitForQuietCallback also sees calls that arrive after
    // the input was disabled.
    self->m_lastCallbackNs.store(NowNs());
    if (!self->m_inputEnabled.load()) return 0;
    if (self->m_inputRunning.load() && block != nullptr) self->StoreBlock(static_cast<const uint8_t*>(block));
    RECEIVER_PASS(PERSEUS_LineUsb);
    return 1;
}

void CPerseusCtrl::StoreBlock(const uint8_t* block)
{
    const CRingUser user(m_ringUsers);
    uint8_t* ring = m_ring.load();
    const int32_t size = m_ringSize.load();
    const int32_t blockSize = m_blockSize.load();
    if (ring == nullptr || size <= 0 || blockSize <= 0) return;
    const int32_t write = m_writeIndex.load(std::memory_order_relaxed);
    const int32_t read = m_readIndex.load(std::memory_order_acquire);
    // The remainder can be negative once the write index has wrapped, hence the added size. With
    // size 261120, read 244800 and write 16320 it is -228480, which becomes 32640, two blocks of
    // 16320.
    const int32_t waiting = ((write - read) % size + size) % size;
    // Equal indices mean an empty ring, so it can't be filled completely: with 15 blocks unread
    // the next one is refused. Dropping the new block and not the oldest leaves the read index to
    // the reader alone.
    if (waiting + blockSize >= size) {
        // Writing it would make the ring look empty and lose everything unread: it is dropped.
        m_overruns.fetch_add(1);
        return;
    }
    // Ring size is a whole number of blocks and the write index moves by whole blocks.
    std::memcpy(ring + write, block, static_cast<size_t>(blockSize));
    int32_t next = write + blockSize;
    if (next >= size) next = 0;
    // The release store comes after the copy and pairs with the acquire load in ReadSamples, so
    // the reader never sees the index before the block's bytes.
    m_writeIndex.store(next, std::memory_order_release);
}

int CPerseusCtrl::ReadSamples(float* i, float* q, int count, int flags)
{
    const CRingUser user(m_ringUsers);
    const uint8_t* ring = m_ring.load();
    const int32_t size = m_ringSize.load();
    if (ring == nullptr || size <= 0) return -1;
    int32_t read = m_readIndex.load(std::memory_order_relaxed);
    // An index outside the ring would make the conversion below read past its end.
    if (read >= size || read < 0) read = 0;
    const int32_t write = m_writeIndex.load(std::memory_order_acquire);
    const int32_t waiting = (((write - read) % size + size) % size) / PERSEUS_BYTES_PER_SAMPLE;
    if ((flags & 1) != 0) {
        // Nothing is consumed in this case, so the caller can ask again. The count must be smaller
        // than the ring's capacity in pairs, or it could never be met.
        if (waiting < count) return 0;
    } else {
        if (waiting == 0) return 0;
        if (count > waiting) count = waiting;
    }
    // In runs up to the ring's end, so the conversion is one straight loop without a wrap test
    // per sample. The ring holds whole samples (blocks of 170 x 6 bytes), so a run of at least
    // one sample remains until it wraps.
    for (int done = 0; done < count;) {
        // With size 261120, read 261000 and count 100, the first run takes the 20 pairs up to the
        // end, the index wraps to 0, and the second run takes the other 80.
        const int run = std::max(1, std::min(count - done, (size - read) / PERSEUS_BYTES_PER_SAMPLE));
        ConvertSamples(ring + read, i + done, q + done, run);
        done += run;
        read += run * PERSEUS_BYTES_PER_SAMPLE;
        if (read >= size) read = 0;
    }
    // Stored only after the conversion: until then StoreBlock counts these bytes as unread and
    // won't write over them.
    m_readIndex.store(read, std::memory_order_release);
    return count;
}

// --- Input ---

bool CPerseusCtrl::StartInput()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!(m_dllLoaded && m_receiverOpen)) return false;
    return StartInputLocked();
}

bool CPerseusCtrl::StartInputLocked()
{
    if (m_inputRunning.load()) return true;
    m_inputEnabled.store(true);
    m_inputRunning.store(true);  // blocks are stored from the first callback on
    RECEIVER_PASS(PERSEUS_Line);
    // The block size passed here must be the one the ring was laid out for, since StoreBlock
    // copies m_blockSize bytes from each block without being told its length.
    const bool started = m_driver.StartAsyncInput != nullptr &&
                         m_driver.StartAsyncInput(m_blockSize.load(), &CPerseusCtrl::AsyncInputCallback, this) != 0;
    if (started) {
        // Bit 0 of the control block follows the input: set once the driver has accepted the
        // start, cleared again in StopInputLocked.
        m_control[0] |= 0x01;
        SendControlBlock();
        return true;
    }
    m_inputRunning.store(false);
    m_inputEnabled.store(false);
    SetErrorIfEmpty("Unexpected error: unable to start input with Perseus API");
    // A failed start counts as a failed initialisation: receiver and library are given up, and
    // m_initFailed makes every later Open return false at once.
    if (m_receiverOpen && m_driver.Close != nullptr) m_driver.Close();
    m_receiverOpen = false;
    UnloadDriver();
    m_dllLoaded = false;
    m_initFailed = true;
    return false;
}

void CPerseusCtrl::StopInput()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    StopInputLocked();
}

bool CPerseusCtrl::WaitForQuietCallback()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Quiet means 100 ms without a call, longer than the time between blocks even at the
        // lowest rate (2720 pairs at about 48 k samples/s last 57 ms). The 50 rounds of 10 ms
        // limit the wait to about half a second.
        if (NowNs() - m_lastCallbackNs.load() >= 100'000'000) return true;
        SleepMs(10);
    }
    return false;
}

void CPerseusCtrl::StopInputLocked()
{
    // Cleared even if the input isn't running. From here on the callback returns 0 and stores
    // nothing.
    m_inputEnabled.store(false);
    if (!m_inputRunning.load()) return;
    m_inputRunning.store(false);
    if (!(m_dllLoaded && m_receiverOpen)) return;
    // Gives a callback that passed the test before the flags changed time to finish before the
    // driver is told to stop.
    SleepMs(20);
    RECEIVER_PASS(PERSEUS_Line);
    if (m_driver.StopAsyncInput == nullptr || m_driver.StopAsyncInput() == 0) {
        SetErrorIfEmpty("PerseusStopAsyncInput() failed !!!");
    }
    RECEIVER_PASS(PERSEUS_Line);
    // Close unloads the library right after this, so the driver's thread should have left the
    // callback by then. A timeout is only recorded, and stopping goes on.
    if (!WaitForQuietCallback()) SetError("The Perseus driver library doesn't stop 'async input' after PerseusStopAsyncInput() !");
    m_control[0] &= static_cast<uint8_t>(~0x01);
    SendControlBlock();
}

void CPerseusCtrl::Close()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_valid) return;
    // The order matters: input off, receiver closed, library unloaded, and the ring freed last,
    // when the driver has stopped delivering blocks.
    StopInputLocked();
    if (m_dllLoaded) SleepMs(200);
    if (m_dllLoaded) {
        if (m_receiverOpen) {
            RECEIVER_PASS(PERSEUS_Line);
            if (m_driver.Close != nullptr) m_driver.Close();
            m_receiverOpen = false;
            SleepMs(200);
        }
        m_dllLoaded = false;
        SleepMs(50);
        UnloadDriver();
    }
    // Makes the next Open load the bitstream again; SetSampleRateIndex then also allocates a new
    // ring. m_initFailed is left alone, so Close doesn't allow another try after a failed
    // initialisation.
    m_bitstreamLoaded = false;
    FreeRing();
    m_blockSize.store(0);
}

// --- Tuning and front end ---

bool CPerseusCtrl::SetVFOFrequency(double hertz)
{
    // Written as a negated range so that NaN is refused as well.
    if (!(hertz >= 0.0 && hertz < 40e6)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_vfoFrequency.store(hertz);
    // The frequency is kept and sent by OpenLocked once the receiver is open.
    if (!m_receiverOpen) return true;
    // The frequency as a fraction of the clock, scaled to 2^32: 20 MHz at 80 MHz gives 0x40000000,
    // sent lowest byte first as 00 00 00 40. Below 40 MHz and with a clock of at least 50 MHz the
    // fraction stays under 0.8, so the word fits 32 bits.
    const auto word = static_cast<uint32_t>(hertz / m_adClock.load() * 4294967296.0);
    for (int b = 0; b < 4; ++b) m_control[1 + b] = static_cast<uint8_t>(word >> (8 * b));
    SendControlBlock();
    if (m_preselectorMode == PERSEUS_PRESELECTOR_AUTO) {
        const int32_t band = PreselectorBandForFrequency(hertz);
        // The driver is called only when a band limit is crossed: from 10.7 MHz (band 6) to 11 MHz
        // nothing is switched, at 12 MHz band 7 is selected.
        if (band != m_preselectorBand.load()) {
            SelectPreselectorBand(band);
            PERSEUS_PanelNeedsRefresh.store(true);
        }
    }
    return true;
}

void CPerseusCtrl::SetPreamp(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_preamp = on;
    if (!m_receiverOpen) return;
    // Bit 1 is set in both cases, bit 2 only with the preamplifier on, and the other bits, among
    // them the running input's bit 0, are kept: 0x01 becomes 0x07 when on and 0x03 when off.
    m_control[0] = static_cast<uint8_t>((m_control[0] & ~0x06) | 0x02 | (on ? 0x04 : 0x00));
    SendControlBlock();
}

void CPerseusCtrl::SetAttenuator(int32_t dB)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The value in dB is stored even while the receiver is closed, for OpenLocked to apply.
    m_attenuation = dB;
    if (m_receiverOpen && m_driver.SetAttenuator != nullptr) {
        m_driver.SetAttenuator(static_cast<uint8_t>(AttenuatorIndexForDb(dB)));
    }
}

void CPerseusCtrl::SetPreselector(int32_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The mode is either PERSEUS_PRESELECTOR_AUTO, which takes the band from the current
    // frequency, or a fixed band 0 to 10. Any other value is stored but selects no band.
    const int32_t band = mode == PERSEUS_PRESELECTOR_AUTO ? PreselectorBandForFrequency(m_vfoFrequency.load()) : mode;
    if (band >= 0 && band <= 10) SelectPreselectorBand(band);
    m_preselectorMode = mode;
}

bool CPerseusCtrl::SelectPreselectorBand(int32_t band)
{
    // SetPreselector and SetVFOFrequency call this with the lock already held, which works only
    // because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_receiverOpen || band < 0 || band > 10) return false;
    // Compared before the new band is stored, so the panel is refreshed only for a real change.
    // The driver is called even for the same band, which OpenLocked needs to set up a newly opened
    // receiver.
    if (band != m_preselectorBand.load()) PERSEUS_PanelNeedsRefresh.store(true);
    m_preselectorBand.store(band);
    return m_driver.SetPreselector != nullptr && m_driver.SetPreselector(static_cast<uint8_t>(band)) != 0;
}
