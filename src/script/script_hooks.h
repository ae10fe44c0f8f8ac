// What the interpreter asks of the components above it beyond the handlers they register
// (script/handler_registry.h), through hooks that the program installs at start
// (app/layer_hooks.cpp): the speaker of the "sound" statement, the main window's take-over
// after "cfg.load", the processing rate that "samplerate" reads, the latest spectra that the
// spectrum functions read without a reference of their own, and the long-term averages that
// go when the interpreter ends. Until a hook is installed its call does nothing (a value reads
// as 0, a spectrum as none).
#pragma once

struct T_SPECTRUM;

struct T_ScriptHooks {
    // Drives the speaker at the frequency (Hz) for the "sound" statement.
    void (*SpeakerSound)(int frequency);
    // What the main window takes over after a script loaded a settings file.
    void (*SettingsLoaded)();
    // Recomputes the engine's rate variables and returns the rate at the circuit node.
    double (*UpdateSampleRates)(int node);
    // The caller's pointer to the latest spectrum of analyser channel 1 (index 0) or 2 (1).
    T_SPECTRUM** (*LatestSpectrum)(int index);
    // Frees the long-term averages, which are read through the spectrum selectors.
    void (*FreeLongTermAverages)();
};

extern T_ScriptHooks CLI_Hooks;
