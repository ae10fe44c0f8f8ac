// The user's settings of audio-file analysis ([WAVE_ANALYSIS], with the interpretation of
// raw sample files), of the audio recorder ([WAVE_SAVE]) and of the spectrum player
// ([SpectrumPlayer], which turns stored spectra back into audio); their defaults.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

// WaveAnalysisSp codes (spectra per main-timer tick when a file is analysed directly).
constexpr int32_t CFG_FILE_ANALYSIS_SPEED_SLOW = 0;    // 1, smooth scroll
constexpr int32_t CFG_FILE_ANALYSIS_SPEED_MEDIUM = 1;  // 10
constexpr int32_t CFG_FILE_ANALYSIS_SPEED_FAST = 2;    // 50

// WaveAnalysisScMode codes (waterfall scroll interval during file analysis).
constexpr int32_t CFG_FILE_ANALYSIS_SCROLL_AS_REALTIME = 0;
constexpr int32_t CFG_FILE_ANALYSIS_SCROLL_HALF_OVERLAP = 1;
constexpr int32_t CFG_FILE_ANALYSIS_SCROLL_WHOLE_FILE = 2;  // one screen for the whole file

// WaveAnalysisOptions bits.
constexpr int32_t CFG_FILE_ANALYSIS_DEBUG = 0x0010;  // messages into the command window

// WaveAnalysisRawTypeFlags bits.
constexpr int32_t CFG_RAW_UNSIGNED = 0x0001;
constexpr int32_t CFG_RAW_FLOAT = 0x0002;
constexpr int32_t CFG_RAW_BIG_ENDIAN = 0x0004;

// WaveFileFormat codes.
constexpr int32_t CFG_WAVE_FORMAT_RAW = 1;
constexpr int32_t CFG_WAVE_FORMAT_WAVE = 2;

// WaveSaveFileMode codes (when the file exists).
constexpr int32_t CFG_WAVE_SAVE_APPEND = 1;
constexpr int32_t CFG_WAVE_SAVE_OVERWRITE = 2;

// RecorderFlags bits.
constexpr int32_t CFG_RECORDER_TRIGGERED = 0x0001;
constexpr int32_t CFG_RECORDER_UNIVERSAL_TRIGGER = 0x0002;  // the processing chain's trigger

// TrigRecorderFileMode codes.
constexpr int32_t CFG_RECORDER_FILE_SEQUENCE = 0;  // numbered files
constexpr int32_t CFG_RECORDER_FILE_APPEND = 1;
constexpr int32_t CFG_RECORDER_FILE_OVERWRITE = 2;

// PlayerOptions bits.
constexpr int32_t CFG_PLAYER_LIMIT_INPUT_BAND = 0x0001;  // FinMin..FinMax
constexpr int32_t CFG_PLAYER_SHIFT_TO_FOUT = 0x0002;     // FinMin to FoutMin
constexpr int32_t CFG_PLAYER_WINDOW_ON_TOP = 0x0100;
constexpr int32_t CFG_PLAYER_ADD_TO_OUTPUTS = 0x0200;

// LoopMode codes.
constexpr int32_t CFG_PLAYER_LOOP_ONCE = 0;
constexpr int32_t CFG_PLAYER_LOOP_ENDLESS = 1;
constexpr int32_t CFG_PLAYER_LOOP_TO_BUFFER_END = 2;

// Gives these sections' fields their built-in defaults.
void CFG_SetRecorderDefaults();

// The rows of [WAVE_ANALYSIS], [WAVE_SAVE], [SpectrumPlayer]. Loading needs [SOUNDCARD]
// SampleRate read first: it is the raw-file rate of a file without one.
T_CFG_SectionList CFG_RecorderSections();
