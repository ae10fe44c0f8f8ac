// The bytes of the Icom CI-V protocol: BCD numbers in both digit orders, the frequency and
// mode encodings, mode names and the response code by which a reply is matched to its
// request. Pure functions; nothing here keeps state but the mode name's shared buffer.
#pragma once

#include <cstdint>

constexpr uint8_t CIV_PREAMBLE = 0xFE;
constexpr uint8_t CIV_END_OF_MESSAGE = 0xFD;
constexpr uint8_t CIV_NOT_GOOD = 0xFA;
constexpr uint8_t CIV_GOOD = 0xFB;
constexpr int CIV_BROADCAST_ADDRESS = 0x00;

// Most digits a value field holds: a frequency 12 (up to 999 GHz), every other value 8.
// Fields longer than that come from broken or hostile frames and are not read.
constexpr int CIV_MAX_FREQUENCY_DIGITS = 12;
constexpr int CIV_MAX_VALUE_DIGITS = 8;

// Operating-mode flags (OpMode and mode arguments).
constexpr int RIGCTRL_MODE_CW = 1;
constexpr int RIGCTRL_MODE_LSB = 2;
constexpr int RIGCTRL_MODE_USB = 3;
constexpr int RIGCTRL_MODE_AM = 4;
constexpr int RIGCTRL_MODE_FM = 5;
constexpr int RIGCTRL_MODE_FMW = 6;
constexpr int RIGCTRL_MODE_RTTY = 7;
constexpr int RIGCTRL_MODE_PSK = 8;
constexpr int RIGCTRL_MODE_MASK = 0x0F;
constexpr int RIGCTRL_MODE_REVERSED = 0x10;
constexpr int RIGCTRL_MODE_NARROW = 0x20;
constexpr int RIGCTRL_MODE_VERY_NARROW = 0x40;

// BCD, most significant digit first (levels and settings): digits from bytes[0]; an odd count
// uses only the high nibble of the last byte. -1 when the count is not 1..CIV_MAX_VALUE_DIGITS.
int64_t RigCtrl_BcdToInt(const uint8_t* bytes, int digits);

// BCD, least significant byte first with the low digit in each byte's low nibble
// (frequencies and scope values); an odd count uses only the low nibble of the last byte.
// -1 when the count is not 1..CIV_MAX_FREQUENCY_DIGITS.
int64_t RigCtrl_BcdLsbFirstToInt(const uint8_t* bytes, int digits);

// Packs a frequency (Hz, rounded to whole Hz, at most ten digits) least significant byte
// first: 4 bytes for the old models 0x04, 0x1C and 0x28, else 5. The byte count.
int RigCtrl_EncodeFrequency(double hertz, int modelId, uint8_t* out5);

// The response code of a frame (its bytes from FE FE to FD): -2 for 5 bytes or less, else the
// command, or command << 8 | sub-command for the commands that carry one.
int RigCtrl_ResponseCode(const uint8_t* frame, int length);

// CI-V mode and filter bytes for mode flags.
void RigCtrl_FlagsToCivMode(int flags, uint8_t* mode, uint8_t* filter);
// Mode flags of a received mode byte and filter byte (filter < 0: none).
int RigCtrl_CivModeToFlags(int mode, int filter);

// "CW", "LSB", ... "???" with "R" appended for reversed, in one shared buffer.
const char* RigCtrl_ModeName(int flags);

// Builds FE FE to from command [sub] [b1] [b2] FD, leaving out every byte given negative. The
// frame's length (at most 9).
int RigCtrl_BuildCivFrame(uint8_t* out9, int to, int from, int command, int sub, int b1, int b2);
