// The codes that the audio-file front end and its back ends share: file types, sample data
// types, parameter ids, read options and output options.
#pragma once

#include <cstdint>

// File type codes.
constexpr int AUDIO_FILE_TYPE_UNKNOWN = 0;
constexpr int AUDIO_FILE_TYPE_RAW = 1;              // headerless samples
constexpr int AUDIO_FILE_TYPE_WAVE = 2;             // RIFF/WAVE
constexpr int AUDIO_FILE_TYPE_OGG = 3;              // Ogg/Vorbis
constexpr int AUDIO_FILE_TYPE_TEXT = 4;             // samples as lines of text
constexpr int AUDIO_FILE_TYPE_PLUGIN = 5;           // any format a Winamp input plug-in decodes
constexpr int AUDIO_FILE_TYPE_IQ8 = 6;              // headerless signed 8-bit I/Q pairs (".dat")
constexpr int AUDIO_FILE_TYPE_STREAM_LOG = 7;       // uncompressed stream or stream log (".dat")
constexpr int AUDIO_FILE_TYPE_VT_BLOCK = 8;         // stream of time-stamped blocks (".vlfrx")
constexpr int AUDIO_FILE_TYPE_MP3 = 9;              // MP3 through a Winamp input plug-in
constexpr int AUDIO_FILE_TYPE_M3U = 10;             // play-list redirector
constexpr int AUDIO_FILE_TYPE_STREAM_UNKNOWN = 11;  // network stream, type not known yet

// Data-type flags of a sample format.
constexpr int AUDIO_DATA_UNSIGNED = 1;
constexpr int AUDIO_DATA_FLOAT = 2;
constexpr int AUDIO_DATA_BIG_ENDIAN = 4;

// Parameter ids of GetParameterByID and SetParameterByID.
constexpr int AUDIO_PARAM_FILE_TYPE = 1;
constexpr int AUDIO_PARAM_KILOBYTES = 2;
constexpr int AUDIO_PARAM_CHANNELS = 3;
constexpr int AUDIO_PARAM_CURRENT_INDEX = 4;  // set: seek to that sample index
constexpr int AUDIO_PARAM_TOTAL_SAMPLES = 5;
constexpr int AUDIO_PARAM_BYTES_PER_FRAME = 6;
constexpr int AUDIO_PARAM_CONNECTION_LOST = 10;
constexpr int AUDIO_PARAM_TIME_STAMPS = 20;
constexpr int AUDIO_PARAM_TIME_STAMP_TYPE = 21;
constexpr int AUDIO_PARAM_WAIT_TIME_MS = 22;

// Options of ReadSamples: the low four bits select the first channel delivered; the I/Q flag
// delivers pairs of channels interleaved.
constexpr int AUDIO_READ_CHANNEL_MASK = 0x0F;
constexpr int AUDIO_READ_IQ = 0x200;

// Output options of OutOpen.
constexpr int AUDIO_OUT_TIME_STAMPS = 1;  // time-stamp stream in Ogg output
constexpr int AUDIO_OUT_INF1 = 2;         // "inf1" chunk in wave files
constexpr int AUDIO_OUT_AUX_FILE = 4;     // ".aux" file beside the recording

// Value of GetParameterDouble when the back end has nothing to tell.
constexpr double AUDIO_PARAM_NOT_AVAILABLE = -1e20;
