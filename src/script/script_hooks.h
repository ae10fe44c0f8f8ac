// What the interpreter asks of the components above it beyond the handlers they register
// (script/handler_registry.h), through hooks that the program installs at start
// (app/layer_hooks.cpp): the speaker of the "sound" statement, the main window's take-over
// after "cfg.load", the processing rate that "samplerate" reads, and the long-term averages that
// go when the interpreter ends; the rig control, the SDR front end, the PTT port's lines, the
// phase and amplitude meters and the counter that the system objects reach; the modal input
// dialog of "edit". Until a hook is installed its call does nothing (a value reads
// as 0, a spectrum as none).
#pragma once

struct T_SPECTRUM;
struct T_PhaseAmplMeter;
struct T_CounterTimer;

struct T_ScriptHooks {
    // Drives the speaker at the frequency (Hz) for the "sound" statement.
    void (*SpeakerSound)(int frequency);
    // What the main window takes over after a script loaded a settings file.
    void (*SettingsLoaded)();
    // Recomputes the engine's rate variables and returns the rate at the circuit node.
    double (*UpdateSampleRates)(int node);
    // Frees the long-term averages, which are read through the spectrum selectors.
    void (*FreeLongTermAverages)();

    // The radio frequency the rig control holds (Hz).
    double (*GetRigFrequency)();
    // Tunes the radio; 0, or negative when the rig control refused.
    int (*SetRigFrequency)(double frequency);
    // Writes the text to radio port 0; negative on failure.
    int (*WriteRadioPort)(const char* text);
    // The name of the radio's current mode.
    const char* (*RigModeName)();
    // Retunes the SDR front end of the input device (Perseus or SDR-IQ/SDR-14) and tells the
    // display of the new VFO frequency.
    void (*TuneReceiver)(double frequency);
    // Lines of the PTT port, numbered as CLI_PTT_LINE_... (system_commands.h): reads an input
    // line (0 or 1), or sets an output line.
    int (*GetPttPortLine)(int line);
    void (*SetPttPortLine)(int line, int state);
    // Meter n (0..9) of the phase and amplitude meters, the rate at a tap point of the
    // processing circuit, and the radio frequency the chain works with.
    T_PhaseAmplMeter* (*PhaseAmplMeter)(int n);
    double (*NodeSampleRate)(int node);
    double (*RadioFrequency)();
    // The frequency counter.
    const T_CounterTimer* (*Counter)();
    // Posts a request to the stream input, which the main timer carries out: 1 start, 2 stop.
    void (*RequestStreamInput)(int request);
    // The modal input dialog: edits text (size bytes); 1 when the user pressed OK.
    int (*RunInputDialog)(const char* caption, const char* label1, const char* label2,
                          char* text, int size);
};

extern T_ScriptHooks CLI_Hooks;
