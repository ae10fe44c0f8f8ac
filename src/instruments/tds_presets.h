// The time-domain scope's presets: a two-channel oscilloscope, a Lissajous figure, phase
// meters for a given frequency and the Loran monitor. Each sets the scope's settings (and,
// where the preset needs it, the input's sample rate and channel count); the scope's timer
// applies them at its next tick.
#pragma once

// Both channels draw minimum, maximum and average as single dots.
void TDS_PresetCurveStyles();
void TDS_PresetTwoChannel();
void TDS_PresetLissajous();
void TDS_PresetPhaseMeter(double frequency);
void TDS_PresetLoran();
