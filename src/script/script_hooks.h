// What the interpreter asks of the components above it beyond the handlers they register
// (script/handler_registry.h), through hooks that the program installs at start
// (app/layer_hooks.cpp): the main window's take-over after "cfg.load", the processing rate
// that "samplerate" reads, and the long-term averages that go when the interpreter ends. Until
// a hook is installed its call does nothing (a value reads as 0).
#pragma once

struct T_SPECTRUM;

struct T_ScriptHooks {
    // What the main window takes over after a script loaded a settings file.
    void (*SettingsLoaded)();
    // Recomputes the engine's rate variables and returns the rate at the circuit node.
    double (*UpdateSampleRates)(int node);
    // Frees the long-term averages, which are read through the spectrum selectors.
    void (*FreeLongTermAverages)();
};

extern T_ScriptHooks CLI_Hooks;
