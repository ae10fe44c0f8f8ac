// The analysis input's record: how the analysed file or stream is read (the analysis mode) and
// its parameters as the "Audio file analysis" dialog edits them. The main window's analysis
// input (analysis/input/analysis_input.h) fills it; the sound thread and the displays read it.
#pragma once

#include <cstdint>

// Analysis modes (Mode of AudioFileParams and of OpenAnalysisInput).
constexpr int32_t ANALYSIS_MODE_NONE = 0;
constexpr int32_t ANALYSIS_MODE_DIRECT = 1;  // without the sound thread, as fast as it goes
constexpr int32_t ANALYSIS_MODE_CHAIN = 2;   // through the processing chain, no playback
constexpr int32_t ANALYSIS_MODE_PLAY = 3;    // through the processing chain with playback

// The analysed file's parameters, edited by the "Audio file analysis" dialog.
struct T_AudioFileParams {
    int32_t Mode;                  // ANALYSIS_MODE_...
    int32_t Paused;                // an interactive open runs, or the user paused
    double FileSampleRate;         // Hz
    double ProcessingSampleRate;   // Hz
    int32_t Channels;
    int32_t IQ;                    // the two channels are I and Q
    int32_t QInverted;             // the pairs are I and -Q
    int32_t BytesPerSample;        // of headerless files
    int32_t DataTypeFlags;         // AUDIO_DATA_...
    double FullScaleValue;
    int64_t NumberOfSamples;
    double FrequencyOffset;        // Hz
    double StartTime;              // Unix seconds of the first sample
    int32_t SpeedIndex;            // CFG_FILE_ANALYSIS_SPEED_...
    int32_t ScrollMode;            // CFG_FILE_ANALYSIS_SCROLL_...
    int32_t LimitToAudioBandwidth;
    int32_t EndlessLoop;
};

extern T_AudioFileParams AudioFileParams;

extern double FileAnalysisLineInterval;  // seconds per waterfall line while a file is analysed

// Whether audio processing was started with a time stamp chosen for its first sample (the
// "Start with arbitrary timestamp" command): the sound thread then stamps its first sample with
// AudioFileParams.StartTime and keeps the clock out.
extern int32_t AnalysisArbitraryTimeStamp;
