// The user's audio input and output settings: the user part of [SOUNDCARD] (nominal sample
// rates, resampling, input decimation and preprocessing), [AUDIO_VIA_IP] (audio blocks to and
// from other programs over the network), [AUDIO_FILE_IO] (audio through files of another
// program or through messages, and the A/D converter's voltage calibration) and
// [WEB_STREAMS] (network audio streams and the URL history); their defaults. The device
// names themselves are machine settings.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"
#include "dsp/rate_converter.h"
#include "platform/ini_file.h"

// InputPreprocFlags bits.
// Shift the input by InputPreprocNCOFreq before decimating (with SampleRateDivisor above 1).
constexpr int32_t CFG_INPUT_PREPROC_NCO_SHIFT = 0x0001;

// ResampleQuality1 codes: CFG_RESAMPLE_QUALITY_... of the converter (dsp/rate_converter.h).

// AudioViaIPOptions bits. The receiving bits make the input an external one, the sending
// bits the output.
constexpr int32_t CFG_AUDIO_VIA_IP_RECEIVE_UDP = 0x0001;  // on RcvFromPort, from RcvFromIp only
constexpr int32_t CFG_AUDIO_VIA_IP_SEND_UDP = 0x0002;     // to SendToIp:SendToPort
constexpr int32_t CFG_AUDIO_VIA_IP_RECEIVE_TCP = 0x0004;
constexpr int32_t CFG_AUDIO_VIA_IP_SEND_TCP = 0x0008;
constexpr int32_t CFG_AUDIO_VIA_IP_RECEIVING = CFG_AUDIO_VIA_IP_RECEIVE_UDP | CFG_AUDIO_VIA_IP_RECEIVE_TCP;
constexpr int32_t CFG_AUDIO_VIA_IP_SENDING = CFG_AUDIO_VIA_IP_SEND_UDP | CFG_AUDIO_VIA_IP_SEND_TCP;

// StreamFormat and AudioStreamServerFormatAndCompression codes.
constexpr int32_t CFG_STREAM_FORMAT_AUTO = 0;          // input only: detect
constexpr int32_t CFG_STREAM_FORMAT_UNCOMPRESSED = 1;  // raw samples
constexpr int32_t CFG_STREAM_FORMAT_OGG_VORBIS = 3;
constexpr int32_t CFG_STREAM_FORMAT_WITH_INFO_HEADERS = 7;  // with stream-information headers
constexpr int32_t CFG_STREAM_FORMAT_VT_BLOCKS = 8;          // VT_BLOCK blocks only

// StreamOptions bits.
constexpr int32_t CFG_STREAM_OUTPUT_RUNNING = 0x0001;
constexpr int32_t CFG_STREAM_RECORD_INPUT = 0x0002;   // into InputAudioLog
constexpr int32_t CFG_STREAM_RECORD_OUTPUT = 0x0004;  // into OutputAudioLog
constexpr int32_t CFG_STREAM_RECONNECT_OUTPUT = 0x0010;
constexpr int32_t CFG_STREAM_START_OUTPUT_AT_START = 0x0020;
constexpr int32_t CFG_STREAM_OUTPUT_TIMESTAMPS = 0x0040;
constexpr int32_t CFG_STREAM_SERVER_RUNNING = 0x0400;
constexpr int32_t CFG_STREAM_RECONNECT_INPUT = 0x1000;
constexpr int32_t CFG_STREAM_CONNECT_INPUT_AT_START = 0x2000;
constexpr int32_t CFG_STREAM_START_SERVER_AT_START = 0x4000;
constexpr int32_t CFG_STREAM_KEEP_WINDOW_OPEN = 0x8000;

// AudioStreamServerProtocol codes.
constexpr int32_t CFG_STREAM_SERVER_OFF = 0;
constexpr int32_t CFG_STREAM_SERVER_HTTP = 1;
constexpr int32_t CFG_STREAM_SERVER_RAW_TCP = 6;

// DataTypeFlags codes (sample type of format 8).
constexpr int32_t CFG_STREAM_DATA_INTEGER = 0;
constexpr int32_t CFG_STREAM_DATA_FLOAT = 2;

// Gives these sections' fields (in UConfig, and the converter calibration of util/units.h)
// their built-in defaults.
void CFG_SetAudioIoDefaults();

// The rows of [SOUNDCARD] (user part), [AUDIO_VIA_IP], [AUDIO_FILE_IO], [WEB_STREAMS].
T_CFG_SectionList CFG_AudioIoSections();
