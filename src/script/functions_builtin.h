// The operand evaluator: reads one operand of an expression (a parenthesised expression, a
// statement keyword used as a value, a built-in function or value, a component's object
// through its handler, a preset argument, a user variable, a string literal or a number).
#pragma once

#include "script/interpreter_types.h"

// Reads one operand at the cursor into result (which must not be null: -1). A void result
// becomes a double 0 first.
int CLI_EvalFunction(T_CLI_Context* context, T_CLI_Value* result);

// "min" (selector 1) and "max" (selector 2): "(" one or more expressions ")".
int CLI_EvalMinMax(T_CLI_Context* context, int selector, T_CLI_Value* result);
