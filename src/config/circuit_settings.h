// The settings of the processing chain's fixed elements besides the black boxes and FFT filters:
// the universal trigger, the frequency counter / event timer, the monitor sources, the
// generator connections and gain factors, the value slider and info box, the two frequency
// mixers and the test-signal generator; their defaults and their sections [CIRCUIT],
// [CIRCUIT2], [COUNTER_TIMER] and [SIGNAL_GENERATOR] of the user file. Signal sources are
// circuit node numbers.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_COUNTER_SOURCES = 4;
constexpr int CFG_NUM_CIRCUIT_GAINS = 8;
constexpr int CFG_NUM_OSCILLATORS = 3;
constexpr int CFG_NUM_FREQ_MIXERS = 2;

// TrigMode and TrigPolarity.
constexpr int32_t CFG_TRIG_NORMAL = 0;  // triggered by the audio source only
constexpr int32_t CFG_TRIG_AUTO = 1;    // the timer triggers too
constexpr int32_t CFG_TRIG_POSITIVE = 1;
constexpr int32_t CFG_TRIG_NEGATIVE = -1;
constexpr int32_t CFG_TRIG_ANY = 0;

// The counter's Mode and Options.
constexpr int32_t CFG_COUNTER_OFF = 0;
constexpr int32_t CFG_COUNTER_FREQUENCY = 1;
constexpr int32_t CFG_COUNTER_PULSE_DURATION = 2;
constexpr int32_t CFG_COUNTER_PULSE_DIFFERENCE = 3;
constexpr int32_t CFG_COUNTER_FALLING_SLOPE = 0x01;

// Bits of ConnectGeneratorToInput and ConnectGeneratorToOutput.
constexpr int32_t CFG_GENERATOR_LEFT = 0x01;
constexpr int32_t CFG_GENERATOR_RIGHT = 0x02;

// Waveforms of the oscillators and modulators; other numbers give silence.
constexpr int32_t CFG_WAVE_SINE = 0;
constexpr int32_t CFG_WAVE_RECTANGLE = 1;
constexpr int32_t CFG_WAVE_TRIANGLE = 2;
constexpr int32_t CFG_WAVE_SAWTOOTH = 3;
constexpr int32_t CFG_WAVE_ARBITRARY = 4;

// MixerSideband.
constexpr int32_t CFG_MIXER_DSB = 0;
constexpr int32_t CFG_MIXER_LSB_UP = 1;
constexpr int32_t CFG_MIXER_USB_UP = 2;
constexpr int32_t CFG_MIXER_LSB_DOWN = 3;
constexpr int32_t CFG_MIXER_USB_DOWN = 4;
constexpr int32_t CFG_MIXER_COMPLEX = 5;  // left = I, right = Q

// The universal trigger module.
struct T_TriggerConfig {
    int32_t TrigMode;         // CFG_TRIG_NORMAL or CFG_TRIG_AUTO
    int32_t TrigSource;       // node that feeds the trigger
    int32_t TrigPolarity;     // CFG_TRIG_POSITIVE, _NEGATIVE or _ANY
    double TrigLevel;         // percent of the sample value range
    double TrigHysteresis;    // percent; the thresholds lie half of it around the level
    double PretriggerTime;    // s
    double TrigTimerIntvl;    // s, timer interval in auto mode
};

// The frequency counter / event timer.
struct T_CounterConfig {
    int32_t Mode;     // CFG_COUNTER_...
    int32_t Options;  // CFG_COUNTER_FALLING_SLOPE
    int32_t Source[CFG_NUM_COUNTER_SOURCES];  // input nodes; the counter is fed from 0
    double TriggerLevel;  // percent of the sample value range
    double Hysteresis;    // percent of the sample value range
    double GateTime;      // ms
    double HoldoffTime;   // stored unchanged; its unit is the counter's
};

// One test-tone oscillator.
struct T_OscillatorConfig {
    double SinFreq;  // Hz; negative runs the phase backwards
    double SinAmpl;  // peak, relative to the sample value range
    int32_t Enabled;
    int32_t AmMod;  // 1: the AM modulator acts on this oscillator
    int32_t FmMod;  // 1: the FM modulator acts on it
    int32_t Wave;   // CFG_WAVE_...
    // Set whenever the oscillator's settings were written, so that the generator takes them
    // over; cleared by the generator.
    int32_t ParamsChanged;
};

// The test-signal generator.
struct T_GeneratorConfig {
    double NoiseLevel;  // dB per square root of a hertz
    int32_t NoiseOn;    // 0 or 1
    double AmModFreq;   // Hz
    double AmModFactor;   // relative modulation amplitude
    double AmModCarrier;  // relative carrier amplitude
    double AmDutyCyclePcnt;
    int32_t AmModWave;  // CFG_WAVE_...
    double FmModFreq;   // Hz
    double FmModDeviation;  // Hz
    double FmDutyCyclePcnt;
    int32_t FmModWave;  // CFG_WAVE_...
    int32_t UseSineTable;  // 1: sine waves from the shared table
    int32_t IQOutput;      // 1: the second output carries the quadrature component
    T_OscillatorConfig Osc[CFG_NUM_OSCILLATORS];
    char ArbitraryWaveformFile[256];     // at most 255 characters
    char ArbitraryWaveformFormula[256];  // expression in x (0 to 1), at most 255 characters
    int32_t LoadAWFromFile;  // 1: load the waveform from the file at start-up
};

// One frequency mixer (mixer 0 for the left, mixer 1 for the right channel).
struct T_FreqMixerConfig {
    int32_t FreqMixerEnabled;
    int32_t MixerDcReject;  // 1: remove DC before mixing
    double MixerFrequency;  // Hz, local oscillator
    int32_t MixerSideband;  // CFG_MIXER_...
};

// The defaults of all these settings in UConfig; every oscillator is marked changed.
void CFG_SetCircuitDefaults();

// The rows of [CIRCUIT], [CIRCUIT2] and [COUNTER_TIMER].
T_CFG_SectionList CFG_CircuitSections();
// The rows of [SIGNAL_GENERATOR] (loaded and saved after the FFT filter sections). Loading
// marks every oscillator changed.
T_CFG_SectionList CFG_SignalGeneratorSections();
