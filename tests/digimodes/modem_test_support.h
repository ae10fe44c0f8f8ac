// Helpers of the modem tests: a channel link that records what a modem hands to the channel
// (receive entries and bits, tuning-scope points, transmit characters from a string), 16-bit
// wave files for the independent modems and decoders, and running those programs with a file
// as their input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/digimode_settings.h"
#include "digimodes/modem_channel_link.h"
#include "dsp/chunk_info.h"
#include "references/references_test_support.h"

namespace modem_test {

// The modulator's timed line actions, recorded through its hook in place of the serial module.
struct RecordedLineAction {
    int Action;
    double UnixTime;
};
inline std::mutex RecordedLineActionsLock;
inline std::vector<RecordedLineAction> RecordedLineActions;
inline int RecordLineAction(int action, double unixTime)
{
    std::lock_guard<std::mutex> lock(RecordedLineActionsLock);
    RecordedLineActions.push_back({action, unixTime});
    return 1;
}

// One channel as the tests drive it.
struct Channel {
    t_DigM_Settings settings{};
    int32_t txState = DIGIM_TXSTATE_RECEIVING;
    int32_t requestedRxTx = 3;
    char status[DIGIM_STATUS_TEXT_SIZE] = {};
    int32_t statusCounter = 0;
    int32_t bitTiming[2] = {0, 0};
    // The modem buffer whose tuning-scope fields the modem fills (large: kept off the stack).
    std::shared_ptr<t_DigM_ModemBuffer> scope = std::make_shared<t_DigM_ModemBuffer>();
    std::vector<int> rx;          // receive-ring entries
    std::vector<float> bits;      // received bit values
    std::vector<double> bitTimes;
    std::string tx;               // characters still to send
    bool endWhenEmpty = true;     // AutoSwitch2Rx: an empty ring ends the transmission
    std::vector<T_DigM_HellColumn> columns;
    size_t nextColumn = 0;

    T_DigM_ModemLink Link(int channel = 0)
    {
        T_DigM_ModemLink l;
        l.Channel = channel;
        l.Settings = &settings;
        l.TxState = &txState;
        l.RequestedRxTx = &requestedRxTx;
        l.StatusText = status;
        l.StatusCounter = &statusCounter;
        l.BitTiming = bitTiming;
        l.Scope = scope.get();
        l.User = this;
        l.GetNextTxChar = [](void* u, int) {
            auto* c = static_cast<Channel*>(u);
            if (c->tx.empty()) return c->endWhenEmpty ? DIGIM_TXITEM_END : DIGIM_TXITEM_IDLE;
            const int ch = static_cast<unsigned char>(c->tx[0]);
            c->tx.erase(0, 1);
            return ch;
        };
        l.PutRxChar = [](void* u, int, int value) { static_cast<Channel*>(u)->rx.push_back(value); };
        l.PutRxBit = [](void* u, int, float value, double time) {
            static_cast<Channel*>(u)->bits.push_back(value);
            static_cast<Channel*>(u)->bitTimes.push_back(time);
        };
        l.GetTxMessage = [](void* u, int, T_DigM_HellColumn* column) {
            auto* c = static_cast<Channel*>(u);
            if (c->nextColumn >= c->columns.size()) {
                if (c->settings.AutoSwitch2Rx != 0 && c->txState != 0 && c->txState != 1) c->txState = 6;
                return 0;
            }
            *column = c->columns[c->nextColumn++];
            if (c->txState <= 2) c->txState = 3;
            return 1;
        };
        return l;
    }

    // The receive entries that are characters 0..255, as text.
    std::string RxText() const
    {
        std::string s;
        for (int v : rx) {
            if (v >= 0 && v < 256) s.push_back(static_cast<char>(v));
        }
        return s;
    }
};

inline T_ChunkInfo Chunk(double rate, int n, long double unixTime = 0.0L)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = n;
    ci.ChannelsPerSample = 1;
    ci.UnixTime = unixTime;
    return ci;
}

// Mono 16-bit PCM wave file.
inline void WriteWave(const std::string& path, const std::vector<float>& samples, int rate)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : samples) {
        float v = s * 32767.0F;
        if (v > 32767.0F) v = 32767.0F;
        if (v < -32768.0F) v = -32768.0F;
        u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
}

// Raw signed 16-bit mono samples (as `sox ... -t raw -e signed -b 16` writes them).
inline std::vector<float> ReadRaw16(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<float> out;
    int16_t v;
    while (in.read(reinterpret_cast<char*>(&v), 2)) out.push_back(static_cast<float>(v) / 32768.0F);
    return out;
}

struct ToolResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program with standard input from a file (or /dev/null) and returns its standard
// output.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& input = "")
{
    ToolResult r;
    r.output = references_test::RunProgram(args, &r.exitCode, input);
    return r;
}

}  // namespace modem_test
