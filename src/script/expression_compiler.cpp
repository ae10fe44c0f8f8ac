// Infix to RPN: a shunting-yard compiler with a fixed operator stack. Operands are read by
// the operand evaluator (CLI_EvalFunction) straight into output tokens.
#include "script/expression_compiler.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "script/functions_builtin.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/string_slots.h"
#include "script/values.h"

namespace {

// Nested compiles without a nesting check of their own (through "infix2rpn" and handlers
// calling CLI_EvalExpression) are still bounded, so that no text can exhaust the stack.
constexpr int kMaxCompileDepth = 48;
// Counts the compiles running inside one another; only CompileDepth changes it.
int g_compileDepth = 0;

// Holds one level of g_compileDepth for the lifetime of a compile, so every return path gives it
// back. With 48 levels taken, the next object leaves the counter at 48 and Entered() is false.
class CompileDepth {
public:
    CompileDepth() : entered_(g_compileDepth < kMaxCompileDepth)
    {
        if (entered_) ++g_compileDepth;
    }
    ~CompileDepth()
    {
        // A refused object never raised the counter; lowering it here would let later compiles
        // nest deeper than the bound.
        if (entered_) --g_compileDepth;
    }
    // A copy would lower the counter a second time for a single entry.
    CompileDepth(const CompileDepth&) = delete;
    CompileDepth& operator=(const CompileDepth&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

// Unary operators must stay outside these ranges: HandleBinary and HandleConditional pop what
// matches here and take any other top for a group mark or an error.
bool IsBinaryOrConditional(int opcode)
{
    return (opcode >= EXPR_OP_ADD && opcode <= EXPR_OP_POW) || (opcode >= 52 && opcode <= 55);
}

// The compiler's working state.
class Compiler {
public:
    Compiler(T_CLI_Context* context, T_CLI_Value* tokens, int capacity)
        : context_(context), tokens_(tokens), capacity_(capacity)
    {
    }

    int Run();

private:
    int Push(int opcode, int maxEntriesBefore);
    int EmitOperator(int opcode);
    int CloseGroup();
    int ReadOperand();
    int ReadNumber();
    int HandleBinary(int opcode);
    int HandleConditional();
    int Finish();
    int CheckLimits() const;

    T_CLI_Context* context_;
    T_CLI_Value* tokens_;
    int capacity_;
    // The bottom entry is a sentinel. CloseGroup stops at it with an error and Finish leaves it in
    // place, so there is a top entry to read at every step.
    int stack_[EXPR_OPERATOR_STACK_SIZE] = {EXPR_OP_DUMMY};
    int depthOfStack_ = 1;  // entries, the bottom included
    int output_ = 0;
    int steps_ = 0;
    int parenthesisDepth_ = 0;
    // Bit 0 tells whether a "?" of the present parenthesis level still waits for its ":"; "("
    // shifts the bits left and ")" shifts them back. In "1 ? (2 ? 3 : 4) : 5" they run 1, 2, 3, 2,
    // 1, 0.
    uint32_t conditionBits_ = 0;
    // True after a number, an operand or ")", which makes a following "-" a subtraction instead of
    // a sign.
    bool operandBefore_ = false;
};

int Compiler::CheckLimits() const
{
    // A full array already counts as an error: with a capacity of 4 at most 3 tokens come out, and
    // the last slot stays CLI_TYPE_VOID, the end mark that EXPR_RPNToText stops at.
    if (output_ >= capacity_) return CLI_ERR_OUT_OF_MEMORY;
    if (steps_ > EXPR_MAX_STEPS) return CLI_ERR_EXPRESSION_INTERNAL;
    return 0;
}

// Run passes a limit for "(" and unary operators that is one lower than the limit for binary ones,
// so a slot for a binary operator remains after them.
int Compiler::Push(int opcode, int maxEntriesBefore)
{
    if (depthOfStack_ < 1 || depthOfStack_ > maxEntriesBefore) return CLI_ERR_STACK_DEPTH;
    stack_[depthOfStack_++] = opcode;
    return 0;
}

int Compiler::EmitOperator(int opcode)
{
    if (output_ >= capacity_) return CLI_ERR_OUT_OF_MEMORY;
    T_CLI_Value& token = tokens_[output_++];
    token.iType = CLI_TYPE_OPERATOR;
    token.iValue = opcode;
    token.dblValue = 0.0;
    return 0;
}

// Pops operators into the output down to the group's opening 17, one per step.
int Compiler::CloseGroup()
{
    // Serves ")" and ":" alike. After ":" the uncovered entry is the IF_THEN_ELSE that
    // HandleConditional put below the mark; it waits there until the else part has been output.
    for (;;) {
        const int top = stack_[depthOfStack_ - 1];
        if (top == EXPR_OP_PARENTHESIS) {
            --depthOfStack_;
            return 0;
        }
        if (top == EXPR_OP_DUMMY) return CLI_ERR_PARENTHESIS;
        --depthOfStack_;
        int error = EmitOperator(top);
        if (error != 0) return error;
        ++steps_;
        if ((error = CheckLimits()) != 0) return error;
    }
}

int Compiler::ReadOperand()
{
    if (output_ >= capacity_) return CLI_ERR_OUT_OF_MEMORY;
    const char* before = context_->pszCursor;
    T_CLI_Value& token = tokens_[output_];
    // The operand goes into the next free slot, but output_ grows only after success, so a failed
    // operand is freed here and never counted.
    const int error = CLI_EvalFunction(context_, &token);
    if (error != 0) {
        CLI_FreeValue(&token);
        return error;
    }
    // An evaluator that consumed nothing would leave Run at the same character round after round,
    // so lack of progress is an error.
    if (context_->pszCursor == before) {
        CLI_FreeValue(&token);
        return CLI_ERR_COMMAND_UNKNOWN;
    }
    ++output_;
    operandBefore_ = true;
    return 0;
}

// The number literal of a compile step, with the unit suffix and index skipping that the
// context asks for.
int Compiler::ReadNumber()
{
    if (output_ >= capacity_) return CLI_ERR_OUT_OF_MEMORY;
    T_CLI_Value& token = tokens_[output_];
    CLI_ParseNumber(context_, &token);
    if (context_->iUnitSuffixes != 0) {
        double factor = 1.0;
        if (CLI_ParseUnitSuffix(context_, &factor, nullptr)) {
            // Scaling turns an integer into a double: 3 with a factor of 1000 becomes 3000.0.
            // Without a suffix the number keeps its type.
            const double x = token.iType == CLI_TYPE_INT ? token.iValue : token.dblValue;
            CLI_SetDouble(&token, x * factor);
        }
    }
    if (context_->iSkipIndexAfterNumber != 0) CLI_SkipBracketGroup(context_);
    ++output_;
    operandBefore_ = true;
    return 0;
}

// Operators of equal precedence are popped too, so they group from the left: "8 - 3 - 2" gives 8 3
// - 2 -, which is 3. A weaker operator stays on the stack: "2 + 3 * 4" gives 2 3 4 * +. "^"
// follows the same rule, so "2 ^ 3 ^ 2" means (2 ^ 3) ^ 2.
int Compiler::HandleBinary(int opcode)
{
    const int precedence = EXPR_GetPrecedence(opcode);
    for (;;) {
        const int top = stack_[depthOfStack_ - 1];
        if (IsBinaryOrConditional(top) && EXPR_GetPrecedence(top) >= precedence) {
            --depthOfStack_;
            const int error = EmitOperator(top);
            if (error != 0) return error;
            continue;
        }
        if (top == EXPR_OP_DUMMY || top == EXPR_OP_PARENTHESIS || IsBinaryOrConditional(top)) {
            return Push(opcode, EXPR_OPERATOR_STACK_SIZE - 1);
        }
        return CLI_ERR_SYNTAX;  // the operand of a unary operator is followed by this one
    }
}

// All that is pending in the current group belongs to the condition and is output first: "1 + 1 ?
// 5 : 6" becomes 1 1 + 5 6 IF_THEN_ELSE. Of the two entries pushed, the lower one holds the
// operator back until the else part is complete, and the upper one fences off the then part.
int Compiler::HandleConditional()
{
    for (;;) {
        const int top = stack_[depthOfStack_ - 1];
        if (!IsBinaryOrConditional(top)) break;
        --depthOfStack_;
        const int error = EmitOperator(top);
        if (error != 0) return error;
    }
    const int top = stack_[depthOfStack_ - 1];
    if (top != EXPR_OP_DUMMY && top != EXPR_OP_PARENTHESIS) return CLI_ERR_SYNTAX;
    // Tested once for both pushes, which can take the stack from 17 to 19 entries;
    // EXPR_OPERATOR_STACK_SIZE must therefore be at least 19.
    if (depthOfStack_ > 17) return CLI_ERR_STACK_DEPTH;
    stack_[depthOfStack_++] = EXPR_OP_IF_THEN_ELSE;
    stack_[depthOfStack_++] = EXPR_OP_PARENTHESIS;
    conditionBits_ |= 1u;
    return 0;
}

int Compiler::Finish()
{
    while (depthOfStack_ > 1) {
        const int top = stack_[--depthOfStack_];
        // A mark left over is a "(" without its ")" or a "?" without its ":", so "1 ? 2" fails
        // here.
        if (top == EXPR_OP_PARENTHESIS) return CLI_ERR_PARENTHESIS;
        const int error = EmitOperator(top);
        if (error != 0) return error;
    }
    if (output_ >= capacity_) return CLI_ERR_OUT_OF_MEMORY;
    return output_;
}

// Takes one item per round: operands go straight to the output, operators wait on the stack until
// a weaker one, the end of their group or Finish releases them. The character that ends the
// expression is not consumed, so the caller continues from it.
int Compiler::Run()
{
    for (;;) {
        ++steps_;
        int error = 0;
        const char c = CLI_SkipSpaces(context_);
        const char* p = context_->pszCursor;
        // Published before the item is read, because operand handlers see the state of the "?"
        // only through the context.
        context_->iCondNesting = conditionBits_;
        if (c == '(') {
            ++context_->pszCursor;
            ++parenthesisDepth_;
            conditionBits_ <<= 1;
            operandBefore_ = false;
            error = Push(EXPR_OP_PARENTHESIS, EXPR_OPERATOR_STACK_SIZE - 2);
        } else if (c == ')') {
            if (parenthesisDepth_ == 0) break;  // ends the expression; left for the caller
            ++context_->pszCursor;
            --parenthesisDepth_;
            conditionBits_ >>= 1;
            operandBefore_ = true;
            error = CloseGroup();
        } else if (c == '\0' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == ']' ||
                   (c == '/' && p[1] == '/')) {
            // "//" has to be caught here: EXPR_GetOperator reports no operator for it, so the
            // comment would otherwise be read as an operand.
            break;
        } else if (c == ':') {
            if ((conditionBits_ & 1u) == 0) break;  // separates statements
            ++context_->pszCursor;
            conditionBits_ &= ~1u;
            operandBefore_ = false;
            error = CloseGroup();
        } else if ((c >= '0' && c <= '9') || c == '.') {
            error = ReadNumber();
        } else {
            int operatorClass = 0;
            // With 0 the cursor has not moved, and ReadOperand starts at the same character. A
            // "-2" without an operand before it also goes that way, sign included.
            const int opcode = EXPR_GetOperator(context_, operandBefore_ ? 1 : 0, &operatorClass);
            if (opcode == 0) {
                error = ReadOperand();
            } else {
                operandBefore_ = false;
                if (operatorClass == EXPR_CLASS_UNARY) {
                    error = Push(opcode, EXPR_OPERATOR_STACK_SIZE - 2);
                } else if (operatorClass == EXPR_CLASS_BINARY) {
                    error = HandleBinary(opcode);
                } else {
                    error = HandleConditional();
                }
            }
        }
        context_->iCondNesting = conditionBits_;
        // The limits are looked at only after a successful step, so the step's own error is the
        // one reported.
        if (error == 0) error = CheckLimits();
        if (error != 0) return error;
    }
    return Finish();
}

}  // namespace


// Returns the number of tokens, 0 when the text ends at once, or a negative error. Tokens output
// before an error remain in the array, and the caller frees them.
int EXPR_InfixToRPN(T_CLI_Context* context, T_CLI_Value* tokens, int capacity)
{
    if (tokens == nullptr || capacity <= 0) return CLI_ERR_OUT_OF_MEMORY;
    // Comes before the nesting check, so a caller can free the whole array even when the compile
    // was refused.
    for (int i = 0; i < capacity; ++i) CLI_InitValue(&tokens[i], CLI_TYPE_VOID);
    CompileDepth depth;
    if (!depth.Entered()) return CLI_ERR_STACK_DEPTH;
    // The "?" bits of this compile are its own: an operand's nested compile (a function's
    // argument) must not make the compiler forget a "?" that waits for its ":".
    const uint32_t outerBits = context->iCondNesting;
    Compiler compiler(context, tokens, capacity);
    const int result = compiler.Run();
    context->iCondNesting = outerBits;
    return result;
}

// An empty expression gives 0 tokens: the function then returns 0 and leaves the result untouched.
// The token array lies on the stack, so each nested call costs EXPR_MAX_TOKENS values of stack
// space.
int EXPR_CompileAndEvaluate(T_CLI_Context* context, T_CLI_Value* result)
{
    T_CLI_Value tokens[EXPR_MAX_TOKENS];
    const int count = EXPR_InfixToRPN(context, tokens, EXPR_MAX_TOKENS);
    int error = count < 0 ? count : 0;
    if (count > 0) error = EXPR_EvalRPN(context, tokens, count, result);
    // Covers the whole array on success and failure alike, since a failed compile does not say how
    // many tokens it had filled.
    CLI_FreeValueArray(tokens, EXPR_MAX_TOKENS);
    return error;
}

// Recognises the operator at the cursor and moves behind it. When it returns 0, *operatorClass is
// not written either. operandBefore matters only for "-"; the other signs read the same in either
// position.
int EXPR_GetOperator(T_CLI_Context* context, int operandBefore, int* operatorClass)
{
    const char* p = context->pszCursor;
    int opcode = 0;
    int length = 1;
    int cls = EXPR_CLASS_BINARY;
    switch (p[0]) {
        case '-':
            if (operandBefore != 0) {
                opcode = EXPR_OP_SUBTRACT;
            } else if (!((p[1] >= '0' && p[1] <= '9') || p[1] == '.')) {
                opcode = EXPR_OP_NEGATE;  // a "-" before a digit belongs to the literal
                cls = EXPR_CLASS_UNARY;
            }
            break;
        case '!':
            if (p[1] == '=') {
                opcode = EXPR_OP_NOT_EQUAL;
                length = 2;
            } else {
                opcode = EXPR_OP_BOOL_NOT;
                cls = EXPR_CLASS_UNARY;
            }
            break;
        case '~': opcode = EXPR_OP_BIT_NOT; cls = EXPR_CLASS_UNARY; break;
        case '+': opcode = EXPR_OP_ADD; break;
        case '*': opcode = EXPR_OP_MULTIPLY; break;
        case '/': opcode = (p[1] == '/') ? 0 : EXPR_OP_DIVIDE; break;
        case '%': opcode = EXPR_OP_MODULO; break;
        case '^': opcode = EXPR_OP_POW; break;
        case '?': opcode = EXPR_OP_IF_THEN_ELSE; cls = EXPR_CLASS_CONDITIONAL; break;
        case '>':
            opcode = (p[1] == '=') ? EXPR_OP_GREATER_EQUAL : EXPR_OP_GREATER;
            length = (p[1] == '=') ? 2 : 1;
            break;
        case '<':
            if (p[1] == '=') {
                opcode = EXPR_OP_LESS_EQUAL;
                length = 2;
            } else if (p[1] == '>') {
                opcode = EXPR_OP_NOT_EQUAL;
                length = 2;
            } else {
                opcode = EXPR_OP_LESS;
            }
            break;
        case '=':
            opcode = EXPR_OP_EQUAL;
            length = (p[1] == '=') ? 2 : 1;
            break;
        case '&':
            opcode = (p[1] == '&') ? EXPR_OP_BOOL_AND : EXPR_OP_BIT_AND;
            length = (p[1] == '&') ? 2 : 1;
            break;
        case '|':
            opcode = (p[1] == '|') ? EXPR_OP_BOOL_OR : EXPR_OP_BIT_OR;
            length = (p[1] == '|') ? 2 : 1;
            break;
        default: {
            static constexpr struct {
                const char* word;
                int opcode;
            } kWords[] = {{"AND", EXPR_OP_BOOL_AND},
                          {"OR", EXPR_OP_BOOL_OR},
                          {"MOD", EXPR_OP_MODULO},
                          {"POW", EXPR_OP_POW}};
            // The words stand for the logical forms, so "AND" equals "&&", not the bitwise "&".
            for (const auto& w : kWords) {
                if (CLI_CheckKeyword(context, w.word)) {
                    if (operatorClass != nullptr) *operatorClass = EXPR_CLASS_BINARY;
                    return w.opcode;
                }
            }
            return 0;
        }
    }
    // Taken by "-" in front of a literal, and by "//".
    if (opcode == 0) return 0;
    context->pszCursor = p + length;
    if (operatorClass != nullptr) *operatorClass = cls;
    return opcode;
}

// A higher number binds tighter; unary operators get 0, as HandleBinary never compares them.
// Logical and bitwise operators share level 2 and so group from the left, unlike in C: "1 | 0 & 0"
// is (1 | 0) & 0, which gives 0. Comparisons at 3 come before them, so "2 > 1 & 3 > 2" needs no
// parentheses.
int EXPR_GetPrecedence(int opcode)
{
    switch (opcode) {
        case EXPR_OP_ADD:
        case EXPR_OP_SUBTRACT:
        case EXPR_OP_SHL:
        case EXPR_OP_SHR:
            return 4;
        case EXPR_OP_MULTIPLY:
        case EXPR_OP_DIVIDE:
        case EXPR_OP_MODULO:
            return 5;
        case EXPR_OP_GREATER_EQUAL:
        case EXPR_OP_LESS_EQUAL:
        case EXPR_OP_EQUAL:
        case EXPR_OP_NOT_EQUAL:
        case EXPR_OP_GREATER:
        case EXPR_OP_LESS:
            return 3;
        case EXPR_OP_BOOL_AND:
        case EXPR_OP_BOOL_OR:
        case EXPR_OP_BIT_AND:
        case EXPR_OP_BIT_OR:
        case EXPR_OP_EXOR:
            return 2;
        case EXPR_OP_POW:
            return 6;
        case EXPR_OP_IF_THEN_ELSE:
        case EXPR_OP_ELSE:
            return 1;
        default:
            return 0;
    }
}

namespace {

const char* OperatorName(int opcode)
{
    switch (opcode) {
        case EXPR_OP_DUMMY: return "OP_DUMMY";
        case EXPR_OP_NEGATE: return "u-";
        case EXPR_OP_BOOL_NOT: return "BOOL_NOT";
        case EXPR_OP_BIT_NOT: return "BIT_NOT";
        case EXPR_OP_ADD: return "+";
        case EXPR_OP_SUBTRACT: return "-";
        case EXPR_OP_MULTIPLY: return "*";
        case EXPR_OP_DIVIDE: return "/";
        case EXPR_OP_MODULO: return "MODULO";
        case EXPR_OP_GREATER_EQUAL: return ">=";
        case EXPR_OP_LESS_EQUAL: return "<=";
        case EXPR_OP_EQUAL: return "==";
        case EXPR_OP_NOT_EQUAL: return "<>";
        case EXPR_OP_GREATER: return ">";
        case EXPR_OP_LESS: return "<";
        case EXPR_OP_BOOL_AND: return "BOOL_AND";
        case EXPR_OP_BOOL_OR: return "BOOL_OR";
        case EXPR_OP_BIT_AND: return "BIT_AND";
        case EXPR_OP_BIT_OR: return "BIT_OR";
        case EXPR_OP_EXOR: return "EXOR";
        case EXPR_OP_SHL: return "SHL";
        case EXPR_OP_SHR: return "SHR";
        case EXPR_OP_POW: return "POW";
        case EXPR_OP_IF_THEN_ELSE: return "IF_THEN_ELSE";
        default: return nullptr;
    }
}

}  // namespace

// Writes the tokens separated by single spaces, up to count or the first void token. "2 + 3.5"
// reads 2 3.5d +. When space runs out the error is returned, but the items written so far stay in
// the buffer as a terminated text.
int EXPR_RPNToText(const T_CLI_Value* tokens, int count, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return CLI_ERR_STRING_TOO_LONG;
    buffer[0] = '\0';
    int used = 0;
    for (int i = 0; i < count && tokens != nullptr; ++i) {
        const T_CLI_Value& t = tokens[i];
        if (t.iType == CLI_TYPE_VOID) break;
        // Asks for a full item's room whatever the item's real length: a buffer of 256 bytes takes
        // no further item once more than 176 are used.
        if (size - used < 80) return CLI_ERR_STRING_TOO_LONG;
        char item[80];
        switch (t.iType) {
            case CLI_TYPE_INT:
                std::snprintf(item, sizeof item, "%d", t.iValue);
                break;
            case CLI_TYPE_DOUBLE: {
                // The last two bytes are kept for the "d" and the terminator. The "d" tells a
                // double from an integer, 2.0d from 2; a value such as 1e100 does not fit in fixed
                // notation and becomes 1.0e+100d.
                auto r = std::to_chars(item, item + sizeof item - 2, t.dblValue,
                                       std::chars_format::fixed, 1);
                if (r.ec != std::errc()) {  // too long for fixed notation
                    r = std::to_chars(item, item + sizeof item - 2, t.dblValue,
                                      std::chars_format::scientific, 1);
                }
                r.ptr[0] = 'd';
                r.ptr[1] = '\0';
                break;
            }
            case CLI_TYPE_STRING:
                if (t.pszString != nullptr) {
                    // Cut to 70 characters so that the text and its quotes fit into the item.
                    std::snprintf(item, sizeof item, "\"%.70s\"", t.pszString);
                } else {
                    std::snprintf(item, sizeof item, "NULL");
                }
                break;
            case CLI_TYPE_OPERATOR: {
                const char* name = OperatorName(t.iValue);
                if (name != nullptr) {
                    std::snprintf(item, sizeof item, "%s", name);
                } else {
                    std::snprintf(item, sizeof item, "?OP%d?", t.iValue);
                }
                break;
            }
            default:
                std::snprintf(item, sizeof item, "?type%u?", t.iType);
                break;
        }
        used += std::snprintf(buffer + used, static_cast<std::size_t>(size - used), "%s%s",
                              used > 0 ? " " : "", item);
    }
    return 0;
}

// Delivers the RPN text of the expression that follows, for example 1 2 3 * + for "(1 + 2 * 3)". A
// compile error does not fail the call: its message becomes the string and 0 is returned.
int CLI_HandleInfix2Rpn(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result == nullptr) return CLI_ERR_SYNTAX;
    if (CLI_AllocString(CLI_STRING_CAPACITY, result) == 0) return CLI_ERR_OUT_OF_MEMORY;
    // Consumed before the compile, so the matching ")" is unmatched for Run, which stops at it and
    // leaves it to be skipped below.
    const bool parenthesised = CLI_SkipChar(context, '(') != 0;
    T_CLI_Value tokens[EXPR_MAX_TOKENS];
    const int count = EXPR_InfixToRPN(context, tokens, EXPR_MAX_TOKENS);
    if (parenthesised) CLI_SkipChar(context, ')');
    char text[256];
    if (count > 0) {
        // The return value is not needed: a text that is too long shows its beginning.
        EXPR_RPNToText(tokens, count, text, sizeof text);
    } else {
        std::snprintf(text, sizeof text, "%s", CLI_ErrorCodeToString(context, count));
    }
    CLI_FreeValueArray(tokens, EXPR_MAX_TOKENS);
    CLI_SetString(result, text);
    return 0;
}

int CLI_AlmostEqual(double a, double b)
{
    // Needed for two zeros, whose difference is not less than a magnitude of 0, and for equal
    // infinities.
    if (a == b) return 1;
    if ((a < 0.0) != (b < 0.0)) return 0;
    const double difference = a > b ? a - b : b - a;
    const double magnitude = (a < 0.0 ? -a : a) + (b < 0.0 ? -b : b);
    return difference < magnitude * 1e-14 ? 1 : 0;
}

int EXPR_IsIdentChar(char c)
{
    return CLI_IsNotIdentChar(c) == 0 ? 1 : 0;
}

// ASCII letters only, whatever the locale.
int EXPR_IsLetter(char c)
{
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? 1 : 0;
}

int EXPR_IsOperatorChar(char c)
{
    // strchr also finds the terminating zero of its string, so '\0' has to be excluded first.
    return (c != '\0' && std::strchr("!%*+-/<=>", c) != nullptr) ? 1 : 0;
}

int EXPR_IsStringStart(const char* p)
{
    if (p == nullptr) return 0;
    if (p[0] == '"') return 1;
    // p[1] is read only after p[0] matched a letter, so the test never looks past the end of an
    // empty text.
    return ((p[0] == 'a' || p[0] == 'd' || p[0] == 'u') && p[1] == '"') ? 1 : 0;
}
