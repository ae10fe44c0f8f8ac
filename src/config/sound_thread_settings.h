// [SOUND_THREAD]: what the audio processing engine needs beyond the sample rates: what runs
// at start-up, input and output channels, latency compensation, output routing, the I/Q
// input correction, the free-running pace and the primary time source; their defaults.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int32_t CFG_MAX_ADC_CHANNELS = 4;

// DAC_Switches: bits 0-1 choose what the left output takes, bits 2-3 the right output.
constexpr int32_t CFG_DAC_LEFT_OUTPUT_MASK = 0x0003;
constexpr int32_t CFG_DAC_LEFT_FROM_LEFT_CHAIN = 0x0001;
constexpr int32_t CFG_DAC_LEFT_FROM_RIGHT_CHAIN = 0x0002;
constexpr int32_t CFG_DAC_RIGHT_OUTPUT_MASK = 0x000C;
constexpr int32_t CFG_DAC_RIGHT_FROM_LEFT_CHAIN = 0x0004;
constexpr int32_t CFG_DAC_RIGHT_FROM_RIGHT_CHAIN = 0x0008;
constexpr int32_t CFG_DAC_STRAIGHT = CFG_DAC_LEFT_FROM_LEFT_CHAIN | CFG_DAC_RIGHT_FROM_RIGHT_CHAIN;

// SignalGeneratorUnits bits: modulation given as a period in seconds, not in Hz.
constexpr int32_t CFG_GENERATOR_AM_AS_PERIOD = 0x0001;
constexpr int32_t CFG_GENERATOR_FM_AS_PERIOD = 0x0002;

// PrimaryTimeSource codes. With the sampling clock the time stamps count on by samples and the
// offset to the PC's clock is tracked; it needs a calibrated sample rate, so a new installation
// starts with the PC's clock.
constexpr int32_t CFG_TIME_SOURCE_SAMPLE_CLOCK = 0;    // the audio sampling clock
constexpr int32_t CFG_TIME_SOURCE_SYSTEM = 1;          // the PC's system time

// Gives the [SOUND_THREAD] fields their built-in defaults.
void CFG_SetSoundThreadDefaults();

// The rows of [SOUND_THREAD]. Loading takes the older key StereoProcessing (read, never
// written) as the channel count when ADC_Channels is missing, and keeps ADC_Channels within
// 1..CFG_MAX_ADC_CHANNELS.
T_CFG_SectionList CFG_SoundThreadSections();
