// Evaluation of compiled expressions: a fixed stack of values, operators applied with the
// language's rules for mixed types. Integer arithmetic wraps at 32 bits, as the language
// always did.
#include <cmath>
#include <cstring>

#include "script/expression_compiler.h"
#include "script/values.h"

namespace {

// Runs tokens in reverse Polish order over a fixed stack of values. EXPR_EvalRPN copies operands
// onto the stack and hands operators to ApplyOperator, which checks the depth and chooses
// ApplyUnary, ApplyBinary or the conditional. ApplyBinary brings both operands to one type and
// passes them to ApplyInt, ApplyDouble or ApplyString, which leave the result in the left operand.
// Errors travel back as return codes, and the stack's destructor frees what is left whichever way
// evaluation ends.
int32_t WrapAdd(int32_t a, int32_t b)
{
    // The sum is formed unsigned because signed overflow is undefined in C++: 2147483647 + 1
    // becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSubtract(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t WrapMultiply(int32_t a, int32_t b)
{
    // Only the low 32 bits survive: 65536 * 65536 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A null pointer and an empty string both count as no text, which is how strings become false in
// logical operators and conditions.
bool HasText(const T_CLI_Value& v)
{
    return v.pszString != nullptr && v.pszString[0] != '\0';
}

// strcmp where an empty text (or none) lies below any non-empty text.
int CompareTexts(const T_CLI_Value& a, const T_CLI_Value& b)
{
    const char* x = a.pszString != nullptr ? a.pszString : "";
    const char* y = b.pszString != nullptr ? b.pszString : "";
    return std::strcmp(x, y);
}

// Result of a comparison from its three-way value.
int Compared(int opcode, int order, bool almostEqual)
{
    switch (opcode) {
        case EXPR_OP_GREATER_EQUAL: return order >= 0;
        case EXPR_OP_LESS_EQUAL: return order <= 0;
        case EXPR_OP_EQUAL: return almostEqual;
        case EXPR_OP_NOT_EQUAL: return !almostEqual;
        case EXPR_OP_GREATER: return order > 0;
        default: return order < 0;  // EXPR_OP_LESS
    }
}

// Relies on the six comparison opcodes, 37 to 42, being contiguous.
bool IsComparison(int opcode)
{
    return opcode >= EXPR_OP_GREATER_EQUAL && opcode <= EXPR_OP_LESS;
}

int ApplyInt(int opcode, T_CLI_Value& a, const T_CLI_Value& b)
{
    // Both operands are read before any CLI_SetInt or CLI_SetDouble overwrites a.
    const int32_t x = a.iValue;
    const int32_t y = b.iValue;
    if (IsComparison(opcode)) {
        // The two tests subtract to -1, 0 or 1 without the overflow that x - y could have.
        return CLI_SetInt(&a, Compared(opcode, (x > y) - (x < y), x == y)), 0;
    }
    switch (opcode) {
        case EXPR_OP_ADD: CLI_SetInt(&a, WrapAdd(x, y)); return 0;
        case EXPR_OP_SUBTRACT: CLI_SetInt(&a, WrapSubtract(x, y)); return 0;
        case EXPR_OP_MULTIPLY: CLI_SetInt(&a, WrapMultiply(x, y)); return 0;
        case EXPR_OP_DIVIDE:
            if (y == 0) return CLI_ERR_DIVISION_BY_ZERO;
            // Division of integers yields a double even when it comes out even: 7 / 2 is 3.5 and 6
            // / 2 is 3.0.
            CLI_SetDouble(&a, static_cast<double>(x) / y);
            return 0;
        case EXPR_OP_MODULO:
            // A zero divisor gives 0 here, not an error. -1 is caught too, because the smallest
            // int % -1 overflows in C++; the remainder is 0 for any x anyway. Otherwise the sign
            // follows x: -7 % 3 is -1.
            CLI_SetInt(&a, (y == 0 || y == -1) ? 0 : x % y);
            return 0;
        case EXPR_OP_BOOL_AND: CLI_SetInt(&a, (x != 0 && y != 0) ? 1 : 0); return 0;
        case EXPR_OP_BOOL_OR: CLI_SetInt(&a, (x != 0 || y != 0) ? 1 : 0); return 0;
        case EXPR_OP_BIT_AND: CLI_SetInt(&a, x & y); return 0;
        case EXPR_OP_BIT_OR: CLI_SetInt(&a, x | y); return 0;
        case EXPR_OP_EXOR: CLI_SetInt(&a, x ^ y); return 0;
        case EXPR_OP_SHL:
            // The count is masked to 0..31, since shifting by 32 or more is undefined; a count of
            // 33 shifts by 1.
            CLI_SetInt(&a, static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)));
            return 0;
        case EXPR_OP_SHR: CLI_SetInt(&a, x >> (y & 31)); return 0;
        case EXPR_OP_POW: CLI_SetDouble(&a, std::pow(static_cast<double>(x), y)); return 0;
        default: return CLI_ERR_EXPRESSION_INTERNAL;
    }
}

int ApplyDouble(int opcode, T_CLI_Value& a, const T_CLI_Value& b)
{
    const double x = a.dblValue;
    const double y = b.dblValue;
    if (IsComparison(opcode)) {
        return CLI_SetInt(&a, Compared(opcode, (x > y) - (x < y), CLI_AlmostEqual(x, y) != 0)), 0;
    }
    // The bit operators work on these integer forms, and the shifts take their count from ty; the
    // other operators use x and y unchanged.
    const int32_t tx = CLI_TruncToInt32(x);
    const int32_t ty = CLI_TruncToInt32(y);
    switch (opcode) {
        case EXPR_OP_ADD: CLI_SetDouble(&a, x + y); return 0;
        case EXPR_OP_SUBTRACT: CLI_SetDouble(&a, x - y); return 0;
        case EXPR_OP_MULTIPLY: CLI_SetDouble(&a, x * y); return 0;
        case EXPR_OP_DIVIDE:
            if (y == 0.0) return CLI_ERR_DIVISION_BY_ZERO;
            CLI_SetDouble(&a, x / y);
            return 0;
        // Without the zero test fmod would return NaN.
        case EXPR_OP_MODULO: CLI_SetDouble(&a, y == 0.0 ? 0.0 : std::fmod(x, y)); return 0;
        case EXPR_OP_BOOL_AND: CLI_SetInt(&a, (x != 0.0 && y != 0.0) ? 1 : 0); return 0;
        case EXPR_OP_BOOL_OR: CLI_SetInt(&a, (x != 0.0 || y != 0.0) ? 1 : 0); return 0;
        case EXPR_OP_BIT_AND: CLI_SetInt(&a, tx & ty); return 0;
        case EXPR_OP_BIT_OR: CLI_SetInt(&a, tx | ty); return 0;
        case EXPR_OP_EXOR: CLI_SetInt(&a, tx ^ ty); return 0;
        // A shift scales by a power of two and keeps the fraction: 1.5 shifted left by 2 is 1.5 *
        // 4 = 6.0.
        case EXPR_OP_SHL: CLI_SetDouble(&a, x * std::ldexp(1.0, ty & 31)); return 0;
        case EXPR_OP_SHR: CLI_SetDouble(&a, x / std::ldexp(1.0, ty & 31)); return 0;
        case EXPR_OP_POW: CLI_SetDouble(&a, std::pow(x, y)); return 0;
        default: return CLI_ERR_EXPRESSION_INTERNAL;
    }
}

int ApplyString(int opcode, T_CLI_Value& a, const T_CLI_Value& b)
{
    if (IsComparison(opcode)) {
        const int order = CompareTexts(a, b);
        return CLI_SetInt(&a, Compared(opcode, order, order == 0)), 0;
    }
    switch (opcode) {
        case EXPR_OP_ADD: {
            const std::size_t la = a.pszString != nullptr ? std::strlen(a.pszString) : 0;
            const std::size_t lb = b.pszString != nullptr ? std::strlen(b.pszString) : 0;
            // The text is appended in place in a's buffer, so the joined length must be checked
            // before the copy.
            if (la + lb > static_cast<std::size_t>(CLI_STRING_CAPACITY)) return CLI_ERR_OUT_OF_MEMORY;
            // A left operand without a string needs a buffer of its own before anything can be
            // appended.
            if (a.pszString == nullptr && CLI_SetString(&a, "") == 0) return CLI_ERR_OUT_OF_MEMORY;
            // lb + 1 brings the terminator along. With lb 0 the pointer in b may be null, so
            // nothing is copied.
            if (lb > 0) std::memcpy(a.pszString + la, b.pszString, lb + 1);
            return 0;
        }
        case EXPR_OP_DIVIDE:
        case EXPR_OP_POW:
            return CLI_ERR_TYPE_CONFLICT;
        case EXPR_OP_BOOL_AND:
        case EXPR_OP_BIT_AND:
            // For strings the bit operators act like the logical ones: what counts is whether
            // there is text, not what it says.
            CLI_SetInt(&a, (HasText(a) && HasText(b)) ? 1 : 0);
            return 0;
        case EXPR_OP_BOOL_OR:
        case EXPR_OP_BIT_OR:
            CLI_SetInt(&a, (HasText(a) || HasText(b)) ? 1 : 0);
            return 0;
        case EXPR_OP_EXOR:
            CLI_SetInt(&a, (HasText(a) != HasText(b)) ? 1 : 0);
            return 0;
        case EXPR_OP_SUBTRACT:
        case EXPR_OP_MULTIPLY:
        case EXPR_OP_MODULO:
        case EXPR_OP_SHL:
        case EXPR_OP_SHR:
            return 0;  // the left operand stays as it is
        default:
            return CLI_ERR_EXPRESSION_INTERNAL;
    }
}

// Converts both operands to the larger of their types, then applies the operator to A.
int ApplyBinary(int opcode, T_CLI_Value& a, T_CLI_Value& b)
{
    // The numeric order of the type codes decides the common type, so an int with a double is
    // computed as double: 1 + 0.5 is 1.5. Renumbering the types would change the language.
    uint32_t type = a.iType > b.iType ? a.iType : b.iType;
    // Two void operands are computed as integers.
    if (type == CLI_TYPE_VOID) type = CLI_TYPE_INT;
    if (type > CLI_TYPE_STRING) return CLI_ERR_EXPRESSION_INTERNAL;
    if (CLI_ConvertValue(&a, type) == 0 || CLI_ConvertValue(&b, type) == 0) {
        return CLI_ERR_OUT_OF_MEMORY;
    }
    if (type == CLI_TYPE_INT) return ApplyInt(opcode, a, b);
    if (type == CLI_TYPE_DOUBLE) return ApplyDouble(opcode, a, b);
    return ApplyString(opcode, a, b);
}

// Changes the value in place. A string passes through unchanged, so "!" on a text returns that
// text.
void ApplyUnary(int opcode, T_CLI_Value& v)
{
    if (v.iType == CLI_TYPE_INT) {
        switch (opcode) {
            // Negating the smallest int wraps back to itself.
            case EXPR_OP_NEGATE: CLI_SetInt(&v, WrapSubtract(0, v.iValue)); break;
            case EXPR_OP_BOOL_NOT: CLI_SetInt(&v, v.iValue == 0 ? 1 : 0); break;
            // The default is the bitwise not; ApplyOperator lets no other unary opcode through.
            default: CLI_SetInt(&v, ~v.iValue); break;
        }
    } else if (v.iType == CLI_TYPE_DOUBLE) {
        switch (opcode) {
            case EXPR_OP_NEGATE: CLI_SetDouble(&v, -v.dblValue); break;
            case EXPR_OP_BOOL_NOT: CLI_SetInt(&v, v.dblValue == 0.0 ? 1 : 0); break;
            default: CLI_SetInt(&v, ~CLI_TruncToInt32(v.dblValue)); break;
        }
    }
    // strings (and void) stay as they are
}

bool IsTrue(const T_CLI_Value& v)
{
    switch (v.iType) {
        case CLI_TYPE_INT: return v.iValue != 0;
        // A double is cut to an integer first, so 0.5 selects the operand after ":".
        case CLI_TYPE_DOUBLE: return CLI_TruncToInt32(v.dblValue) != 0;
        case CLI_TYPE_STRING: return HasText(v);
        default: return false;
    }
}

// The evaluation stack; frees whatever is left on it.
class ValueStack {
public:
    ValueStack() = default;
    ~ValueStack()
    {
        for (int i = 0; i < size_; ++i) CLI_FreeValue(&values_[i]);
    }
    // A copy would hold the same string pointers and free them a second time.
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;

    int Size() const { return size_; }
    // n counts down from the top, 0 being the last value pushed. Neither this nor PushSlot or Drop
    // checks bounds; the callers test Size first.
    T_CLI_Value& FromTop(int n) { return values_[size_ - 1 - n]; }
    T_CLI_Value& PushSlot()
    {
        // The slot counts as used before it is filled, so the destructor also covers one whose
        // copy failed.
        T_CLI_Value& v = values_[size_++];
        CLI_InitValue(&v, CLI_TYPE_VOID);
        return v;
    }
    void Drop()
    {
        CLI_FreeValue(&values_[--size_]);
    }

private:
    T_CLI_Value values_[EXPR_VALUE_STACK_SIZE]{};
    int size_ = 0;
};

int ApplyOperator(int opcode, ValueStack& stack)
{
    if (opcode >= EXPR_OP_NEGATE && opcode <= EXPR_OP_BIT_NOT) {
        if (stack.Size() < 1) return CLI_ERR_EXPRESSION_INTERNAL;
        ApplyUnary(opcode, stack.FromTop(0));
        return 0;
    }
    if (opcode >= EXPR_OP_ADD && opcode <= EXPR_OP_POW) {
        if (stack.Size() < 2) return CLI_ERR_EXPRESSION_INTERNAL;
        // The right operand was pushed last, so it is on top and the left one lies below it.
        const int error = ApplyBinary(opcode, stack.FromTop(1), stack.FromTop(0));
        // Dropped after an error too, which keeps the depth right for the tokens that follow.
        stack.Drop();
        return error;
    }
    if (opcode == EXPR_OP_IF_THEN_ELSE) {
        if (stack.Size() < 3) return CLI_ERR_EXPRESSION_INTERNAL;
        // From the bottom up lie the condition, the value for true and the value for false. With
        // 1, 7, 9 on the stack, 7 is moved into the slot of the 1 and the two upper slots go.
        T_CLI_Value& condition = stack.FromTop(2);
        const bool choose = IsTrue(condition);
        T_CLI_Value chosen = choose ? stack.FromTop(1) : stack.FromTop(0);
        T_CLI_Value& other = choose ? stack.FromTop(0) : stack.FromTop(1);
        // The chosen value moves into the condition's place; its slot moves with it.
        CLI_FreeValue(&condition);
        condition = chosen;
        CLI_FreeValue(&other);
        // Without this the drops below would free the chosen string, which now belongs to the
        // condition's slot.
        stack.FromTop(0).pszString = nullptr;  // moved or freed already
        stack.FromTop(1).pszString = nullptr;
        stack.Drop();
        stack.Drop();
        return 0;
    }
    return CLI_ERR_EXPRESSION_INTERNAL;
}

}  // namespace

int EXPR_EvalRPN(T_CLI_Context* context, const T_CLI_Value* tokens, int count,
                 T_CLI_Value* result)
{
    ValueStack stack;
    int error = 0;
    for (int i = 0; i < count; ++i) {
        const T_CLI_Value& token = tokens[i];
        // Unused tokens are void, so the first void one ends the expression even before count is
        // reached.
        if (token.iType == CLI_TYPE_VOID) break;
        // Tested before operators as well as operands. The early return leaves the cleanup to the
        // destructor.
        if (stack.Size() >= EXPR_VALUE_STACK_SIZE) return CLI_ERR_STACK_DEPTH;
        if (token.iType == CLI_TYPE_OPERATOR) {
            const int code = ApplyOperator(token.iValue, stack);
            // Evaluation goes on after an error, and a later error replaces an earlier one.
            if (code != 0) error = code;
            continue;
        }
        T_CLI_Value& slot = stack.PushSlot();
        const int code = CLI_CopyValue(context, &token, &slot);
        if (code != 0) error = code;
    }
    // Any other number of values leaves result untouched and still returns 0 if no error occurred.
    if (error == 0 && stack.Size() == 1) {
        const int code = CLI_CopyValue(context, &stack.FromTop(0), result);
        if (code != 0) error = code;
    }
    return error;
}
