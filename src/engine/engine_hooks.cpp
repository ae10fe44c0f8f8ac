// The audio engine's hooks to the layers above it.
#include "engine/engine_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_SoundHooks SOUND_Hooks{};
