// The script interpreter as other subsystems use it: contexts and entry points, values and
// variables, the scanner helpers for handlers, formatting, messages, timers and events, and
// the registration of handlers.
#pragma once

#include "script/expression_compiler.h"
#include "script/formatting.h"
#include "script/functions_builtin.h"
#include "script/handler_registry.h"
#include "script/interpreter_clock.h"
#include "script/interpreter_context.h"
#include "script/interpreter_types.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/statements.h"
#include "script/string_expressions.h"
#include "script/string_slots.h"
#include "script/timers_events.h"
#include "script/values.h"
#include "script/variables.h"
