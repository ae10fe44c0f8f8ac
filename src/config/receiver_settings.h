// The receiver and calibrator settings of the user file: [SDR] (tuning frequency and the
// options the receiver windows share, with the receiver window's position), the user parts
// of [SDR_IQ] and [PERSEUS] (gains, filters, clock calibration and ripple compensation of
// the two receivers; their connections are machine settings), [SR_CALIBRATOR] and
// [FO_CALIBRATOR]; their defaults.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

// SdrOptions bits.
constexpr int32_t CFG_SDR_WINDOW_ON_TOP = 0x0001;
constexpr int32_t CFG_SDR_ADD_VFO_TO_FREQUENCIES = 0x0002;  // display and recordings
constexpr int32_t CFG_SDR_FFT_RIPPLE_COMPENSATION = 0x0008;
constexpr int32_t CFG_SDR_PERSEUS_PREAMP_OFF = 0x0010;
constexpr int32_t CFG_SDR_VFO_FOLLOWS_TRANSCEIVER = 0x0020;  // through CAT
constexpr int32_t CFG_SDR_IQ_OVER_NETWORK = 0x1000;  // address in the machine part of [SDR_IQ]

// PerseusPreselectorNr beyond the filters 0..9.
constexpr int32_t CFG_PERSEUS_PRESELECTOR_OFF = 10;
constexpr int32_t CFG_PERSEUS_PRESELECTOR_AUTO = 11;

// SrCalOptions bits (the calibrator scope's display).
constexpr int32_t CFG_SRCAL_SCOPE_SLOW_FADE = 0x0001;
constexpr int32_t CFG_SRCAL_SCOPE_SUBTRACTED_PULSE = 0x0002;
constexpr int32_t CFG_SRCAL_SCOPE_INTERPOLATED = 0x0004;

// Algorithm codes of the sample-rate calibrator.
constexpr int32_t CFG_SRCAL_ALGO_PHASE_METER = 0;  // decimator and phase meter
constexpr int32_t CFG_SRCAL_ALGO_GOERTZEL = 1;     // narrow bandwidth
constexpr int32_t CFG_SRCAL_ALGO_MSK = 2;
constexpr int32_t CFG_SRCAL_ALGO_GPS_PULSE_NMEA = 3;
constexpr int32_t CFG_SRCAL_ALGO_GPS_PULSE_ONLY = 4;

// ResampleInputMode codes.
constexpr int32_t CFG_SRCAL_RESAMPLE_NONE = 0;
constexpr int32_t CFG_SRCAL_RESAMPLE_ALL_BUT_SYNC = 1;  // every channel but the sync input
constexpr int32_t CFG_SRCAL_RESAMPLE_ALL = 2;

// Gives these sections' fields their built-in defaults.
void CFG_SetReceiverDefaults();

// The rows of [SDR], [SDR_IQ] and [PERSEUS] (user parts), [SR_CALIBRATOR], [FO_CALIBRATOR].
T_CFG_SectionList CFG_ReceiverSections();
