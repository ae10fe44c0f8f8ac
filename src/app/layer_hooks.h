// The wiring of the layers: every hook, registration and default that a lower layer offers for
// a component above it is connected here, in one place. It runs once at program start, before
// main and before any test (see layer_hooks.cpp), so that every program linking the core gets
// the same wiring.
#pragma once

// Connects every hook; installing them again changes nothing.
void APP_InstallLayerHooks();
