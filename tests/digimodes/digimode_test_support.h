// Shared set-up of the digimode tests: an engine started with the default channels, and ended
// again after each test, and the hand-over of one channel's transmit blocks to another's
// receive blocks.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/digimode_settings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_hooks.h"
#include "dsp/chunk_info.h"

class DigimodeEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHooks_ = DIGIMODE_Hooks;
        DIGIMODE_Hooks = T_DIGIMODE_Hooks{};
        DIGIMODE_Hooks.GetInputSampleRate = [] { return 48000.0; };
        DIGIMODE_Exit();
        DIGIMODE_Init();
    }
    void TearDown() override
    {
        DIGIMODE_Exit();
        CFG_SetDigimodeDefaults();
        DIGIMODE_Hooks = savedHooks_;
    }

private:
    T_DIGIMODE_Hooks savedHooks_;
};

// A chunk record for blocks of n samples at the rate, as the sound thread hands them over.
inline T_ChunkInfo LoopbackChunk(double rate, int n)
{
    T_ChunkInfo chunk;
    ChunkInfo_Init(&chunk);
    chunk.PrecSamplingRate = rate;
    chunk.NrOfSamplePoints = n;
    chunk.SampleCapacity = n;
    return chunk;
}

// One transmit block of channel `from` (changed by `alter`, e.g. noise added) becomes the receive
// block of channel `to`; the chunk's time moves on by the block and the characters `to`
// received are appended (control entries above 255 left out).
template <typename Alter>
void PassLoopbackBlock(int from, int to, std::vector<float>& block, T_ChunkInfo& chunk,
                       std::string& received, Alter alter)
{
    std::fill(block.begin(), block.end(), 0.0f);
    DIGIMODE_GenerateTxBlock(from, block.data(), nullptr, &chunk);
    alter(block);
    DIGIMODE_ProcessRxBlock(to, block.data(), nullptr, &chunk);
    chunk.UnixTime = static_cast<long double>(chunk.UnixTime) +
                     static_cast<double>(block.size()) / chunk.PrecSamplingRate;
    for (int c; (c = DIGIMODE_GetRxChar(to)) >= 0;)
        if (c < 256) received += static_cast<char>(c);
}
