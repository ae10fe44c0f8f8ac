// Fuzz target of the audio-message blocks received over UDP: arbitrary bytes as a datagram,
// with the input's channel count taken from the first byte. A block is accepted only with its
// magic and its type's header size; whatever the header claims, no more points enter the
// upsampling buffer than the datagram's values hold, a block enters all its points or none,
// and every block that is neither ignored nor without a whole point is counted once, as
// entered or as lost.
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/user_config.h"
#include "engine/sound_module.h"
#include "engine/udp_audio_input.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static bool ready = false;
    if (!ready) {
        // A small FIFO, so that full buffers and lost blocks come up too.
        ready = SOUND_UpsamplingBuffer.Init(4096, 48000.0f, 1, 0.0f, UPS_TYPE_REAL, 2) == 1;
        Check(ready);
    }
    UConfig.ADC_Channels = data[0] % 4;  // 0..3: the channel check is fuzzed too
    const std::vector<uint8_t> datagram(data + 1, data + size);
    const int length = static_cast<int>(datagram.size());

    T_UdpAudioBlock block;
    const bool accepted = SOUND_DecodeUdpAudioBlock(datagram.data(), length, &block);
    if (accepted) {
        uint32_t magic = 0;
        uint32_t header = 0;
        std::memcpy(&magic, datagram.data(), 4);
        std::memcpy(&header, datagram.data() + 4, 4);
        Check(magic == 0x80008000u);
        Check(block.Type >= 1 && block.Type <= 3);
        Check(static_cast<int>(header) == block.HeaderSize);
        Check(block.HeaderSize == (block.Type == 1 ? 144 : (block.Type == 2 ? 40 : 336)));
        Check(length > 40 && block.SampleBytes == length - block.HeaderSize && block.SampleBytes >= 0);
    }

    const int before = SOUND_UpsamplingBuffer.GetNumSamplesAvailable();
    const int64_t counted = SOUND_UdpBlocksEntered.load() + SOUND_UdpBlocksLost.load();
    SOUND_OnUdpAudioPacket(datagram.data(), length);
    const int entered = SOUND_UpsamplingBuffer.GetNumSamplesAvailable() - before;
    const int64_t countedNow = SOUND_UdpBlocksEntered.load() + SOUND_UdpBlocksLost.load();
    if (!accepted) {
        Check(entered == 0);
        Check(countedNow == counted);
    } else {
        const bool channelsOk = block.Channels >= 1 && block.Channels <= UConfig.ADC_Channels;
        const int whole = channelsOk ? block.SampleBytes / 2 / block.Channels : 0;
        const int points = block.Points < whole ? block.Points : whole;
        Check(entered == 0 || entered == points);
        // The counter check of type 1 may count one more block lost.
        Check(countedNow - counted <= 2);
        if (!channelsOk && block.SampleBytes > 0) Check(entered == 0 && countedNow > counted);
        if (block.SampleBytes == 0) Check(entered == 0 && countedNow == counted);
        if (channelsOk && points > 0) Check(countedNow > counted);
    }
    // Keep room: read what entered, as the sound thread would.
    if (SOUND_UpsamplingBuffer.GetNumSamplesAvailable() > 2048) {
        static float sink[2 * 4096];
        SOUND_UpsamplingBuffer.ReadSamples(2048, false, sink, nullptr);
    }
    return 0;
}
