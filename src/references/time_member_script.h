// What the GPS and time-signal script objects share: one read-only member "time".
#pragma once

#include "script/interpreter_types.h"

// Reads the member at the cursor (behind the object's name): "time" stores unixTime into the
// result (0), or -27 when used as a command; a member not starting with a lower-case letter
// -1, one starting with another letter than 't' -4, another 't' member -1.
int REF_InterpretTimeMember(T_CLI_Context* context, T_CLI_Value* result, double unixTime);
