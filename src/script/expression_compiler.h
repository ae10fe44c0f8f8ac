// The expression compiler and evaluator. Every expression is compiled from infix text into
// at most 39 tokens in reverse Polish notation and evaluated at once; nothing is cached.
// Operands are evaluated while compiling, left to right, all of them: "&&", "||" and "?:"
// do not skip the operand they do not need.
#pragma once

#include "script/interpreter_types.h"

// Opcodes of operator tokens.
constexpr int EXPR_OP_DUMMY = 0;  // bottom of the operator stack
constexpr int EXPR_OP_PARENTHESIS = 17;
constexpr int EXPR_OP_NEGATE = 29;
constexpr int EXPR_OP_BOOL_NOT = 30;
constexpr int EXPR_OP_BIT_NOT = 31;
constexpr int EXPR_OP_ADD = 32;
constexpr int EXPR_OP_SUBTRACT = 33;
constexpr int EXPR_OP_MULTIPLY = 34;
constexpr int EXPR_OP_DIVIDE = 35;
constexpr int EXPR_OP_MODULO = 36;
constexpr int EXPR_OP_GREATER_EQUAL = 37;
constexpr int EXPR_OP_LESS_EQUAL = 38;
constexpr int EXPR_OP_EQUAL = 39;
constexpr int EXPR_OP_NOT_EQUAL = 40;
constexpr int EXPR_OP_GREATER = 41;
constexpr int EXPR_OP_LESS = 42;
constexpr int EXPR_OP_BOOL_AND = 43;
constexpr int EXPR_OP_BOOL_OR = 44;
constexpr int EXPR_OP_BIT_AND = 45;
constexpr int EXPR_OP_BIT_OR = 46;
constexpr int EXPR_OP_EXOR = 47;  // no operator text; the evaluator knows it
constexpr int EXPR_OP_SHL = 48;   // idem
constexpr int EXPR_OP_SHR = 49;   // idem
constexpr int EXPR_OP_POW = 50;
constexpr int EXPR_OP_IF_THEN_ELSE = 52;
constexpr int EXPR_OP_ELSE = 53;  // ":" of a pending "?"; never emitted

// Operator classes.
constexpr int EXPR_CLASS_UNARY = 1;
constexpr int EXPR_CLASS_BINARY = 2;
constexpr int EXPR_CLASS_CONDITIONAL = 3;

// Limits.
constexpr int EXPR_MAX_TOKENS = 40;          // one more than can be filled
constexpr int EXPR_OPERATOR_STACK_SIZE = 20;  // bottom included
constexpr int EXPR_VALUE_STACK_SIZE = 20;
constexpr int EXPR_MAX_STEPS = 100;

// Compiles the expression at the cursor, evaluates it when it produced a token, frees the
// token strings. An empty expression returns 0 and leaves result untouched.
int EXPR_CompileAndEvaluate(T_CLI_Context* context, T_CLI_Value* result);

// Compiles into tokens (cleared to void first). Returns the number of tokens or an error;
// the cursor stays at the character that ended the expression.
int EXPR_InfixToRPN(T_CLI_Context* context, T_CLI_Value* tokens, int capacity);

// Evaluates `count` tokens. With no error and exactly one value left it goes to result.
int EXPR_EvalRPN(T_CLI_Context* context, const T_CLI_Value* tokens, int count,
                 T_CLI_Value* result);

// The operator at the cursor (consumed), 0 for none. operandBefore decides between the
// binary and the unary "-".
int EXPR_GetOperator(T_CLI_Context* context, int operandBefore, int* operatorClass);

// 0..6; 0 for operators that are never compared.
int EXPR_GetPrecedence(int opcode);

// The RPN listing: items separated by one blank. Returns 0, or -18 when fewer than 80
// characters are left before an item.
int EXPR_RPNToText(const T_CLI_Value* tokens, int count, char* buffer, int size);

// The function "infix2rpn": its argument compiled (its operands evaluated) and listed, or
// the error text when compiling failed or produced nothing. -13 without a free string slot.
int CLI_HandleInfix2Rpn(T_CLI_Context* context, T_CLI_Value* result);

// a equals b, or both have the same sign and |a - b| < (|a| + |b|) x 1e-14.
int CLI_AlmostEqual(double a, double b);

// Character classes of the compiler.
int EXPR_IsIdentChar(char c);
int EXPR_IsLetter(char c);
int EXPR_IsOperatorChar(char c);
int EXPR_IsStringStart(const char* p);
