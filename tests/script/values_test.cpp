// Values, string slots, variables and typed elements.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script_test_support.h"

namespace values_test {

namespace {

using script_test::Evaluate;
using script_test::ScriptTest;

TEST_F(ScriptTest, StringPoolRunsOutAndRecovers)
{
    // Takes every slot in the pool, so each later request for a string meets an empty one.
    std::vector<T_CLI_Value> held(CLI_NUM_STRING_SLOTS);
    for (T_CLI_Value& v : held) {
        CLI_InitValue(&v, CLI_TYPE_VOID);
        ASSERT_EQ(CLI_SetString(&v, "x"), 1);
    }
    EXPECT_EQ(CLI_CountFreeStrings(), 0);
    T_CLI_Value extra{};
    EXPECT_EQ(CLI_SetString(&extra, "y"), 0);
    // Literals and function results need a slot while they are evaluated, so they fail too, with
    // an error code.
    EXPECT_EQ(Evaluate("\"literal\"").error, CLI_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(Evaluate("str(1)").error, CLI_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(Evaluate("1+2").i, 3);  // numbers need no slot

    // Frees one slot in the middle. The next request must find it there and not just look at the
    // end of the pool.
    CLI_FreeValue(&held[500]);
    EXPECT_EQ(CLI_CountFreeStrings(), 1);
    EXPECT_EQ(CLI_SetString(&extra, "y"), 1);
    EXPECT_STREQ(extra.pszString, "y");
    CLI_FreeValue(&extra);
    // The array still includes held[500], which was freed above. Freeing it again must not count
    // its slot twice, and the exact total below shows that.
    CLI_FreeValueArray(held.data(), static_cast<int>(held.size()));
    EXPECT_EQ(CLI_CountFreeStrings(), CLI_NUM_STRING_SLOTS);
}

TEST_F(ScriptTest, AllocStringKeepsOrEmptiesTheText)
{
    T_CLI_Value v{};
    // A request beyond what one slot can hold fails with 0.
    EXPECT_EQ(CLI_AllocString(1024, &v), 0);
    ASSERT_EQ(CLI_AllocString(10, &v), 1);
    EXPECT_EQ(v.iType, CLI_TYPE_STRING);
    // Slots have one fixed size: asking for 10 characters gives the full capacity.
    EXPECT_EQ(v.iStrCapacity, CLI_STRING_CAPACITY);
    EXPECT_STREQ(v.pszString, "");
    char* slot = v.pszString;
    std::strcpy(slot, "kept");
    CLI_SetInt(&v, 3);  // a number gives the slot back
    // The pointer must be cleared with the slot, or the value would go on pointing at memory that
    // another value may be given.
    EXPECT_EQ(v.pszString, nullptr);
    ASSERT_EQ(CLI_SetString(&v, "again"), 1);
    // A value that already owns a slot keeps it and its text, so the call can be repeated without
    // losing anything.
    EXPECT_EQ(CLI_AllocString(100, &v), 1);  // an existing slot is big enough
    EXPECT_STREQ(v.pszString, "again");
    CLI_FreeValue(&v);
    EXPECT_EQ(v.iType, CLI_TYPE_VOID);
}

TEST_F(ScriptTest, SetStringCutsAtTheCapacity)
{
    T_CLI_Value v{};
    const std::string long_text(2000, 'q');
    // Text that is too long is cut without an error, and the result is still 1.
    ASSERT_EQ(CLI_SetString(&v, long_text.c_str()), 1);
    EXPECT_EQ(std::strlen(v.pszString), static_cast<std::size_t>(CLI_STRING_CAPACITY));
    EXPECT_EQ(CLI_SetString(&v, nullptr), 1);  // null leaves it as it is
    EXPECT_EQ(std::strlen(v.pszString), static_cast<std::size_t>(CLI_STRING_CAPACITY));
    CLI_FreeValue(&v);
}

TEST_F(ScriptTest, CopyValueDuplicatesStrings)
{
    T_CLI_Value a{};
    T_CLI_Value b{};
    CLI_SetString(&a, "text");
    // CLI_CopyValue returns 0 on success, while the setters return 1.
    ASSERT_EQ(CLI_CopyValue(nullptr, &a, &b), 0);
    // Each value owns its slot. With a shared pointer, freeing or changing one of them would spoil
    // the other.
    EXPECT_NE(a.pszString, b.pszString);
    EXPECT_STREQ(b.pszString, "text");
    CLI_SetInt(&a, 7);
    ASSERT_EQ(CLI_CopyValue(nullptr, &a, &b), 0);  // the number frees b's slot
    EXPECT_EQ(b.iType, CLI_TYPE_INT);
    EXPECT_EQ(b.iValue, 7);
    EXPECT_EQ(b.pszString, nullptr);
    CLI_SetDouble(&a, 1.5);
    CLI_CopyValue(nullptr, &a, &b);
    EXPECT_EQ(b.iType, CLI_TYPE_DOUBLE);
    EXPECT_DOUBLE_EQ(b.dblValue, 1.5);
    CLI_FreeValue(&a);
    CLI_FreeValue(&b);
}

TEST_F(ScriptTest, ConvertValueTowardLargerTypes)
{
    T_CLI_Value v{};
    CLI_SetInt(&v, -42);
    ASSERT_EQ(CLI_ConvertValue(&v, CLI_TYPE_STRING), 1);
    EXPECT_STREQ(v.pszString, "-42");
    // v still owns the string from the conversion above; storing a number gives that slot back
    // first.
    CLI_SetDouble(&v, 3.14159);
    ASSERT_EQ(CLI_ConvertValue(&v, CLI_TYPE_STRING), 1);
    EXPECT_STREQ(v.pszString, "3.142");
    CLI_SetDouble(&v, -2.9);
    ASSERT_EQ(CLI_ConvertValue(&v, CLI_TYPE_INT), 1);
    // The fraction is cut toward zero, so -2.9 becomes -2 and not -3.
    EXPECT_EQ(v.iValue, -2);
    CLI_SetDouble(&v, 1e20);
    ASSERT_EQ(CLI_ConvertValue(&v, CLI_TYPE_INT), 1);
    // A double beyond the int range is limited to the largest int; a plain cast would be undefined
    // here.
    EXPECT_EQ(v.iValue, 2147483647);
    CLI_InitValue(&v, CLI_TYPE_VOID);
    ASSERT_EQ(CLI_ConvertValue(&v, CLI_TYPE_DOUBLE), 1);
    EXPECT_EQ(v.iType, CLI_TYPE_DOUBLE);
    CLI_SetString(&v, "5");
    // A string does not turn into a number, even when its text is one. The conversion returns 0.
    EXPECT_EQ(CLI_ConvertValue(&v, CLI_TYPE_INT), 0);
    CLI_FreeValue(&v);
}

TEST_F(ScriptTest, TypedElements)
{
    int8_t bytes[4] = {};
    T_CLI_Value v{};
    // The last argument is the element index. 200 does not fit a signed byte and is stored as 127.
    EXPECT_EQ(CLI_WriteTypedElement(nullptr, 200.0, bytes, CLI_ELEM_INT8, 1), 0);
    EXPECT_EQ(bytes[1], 127);
    CLI_WriteTypedElement(nullptr, -1.0, bytes, CLI_ELEM_INT8, 2);
    ASSERT_EQ(CLI_ReadTypedElement(nullptr, bytes, CLI_ELEM_INT8, 2, &v), 0);
    // Bytes are written as signed but read as unsigned: -1 is stored with all bits set and comes
    // back as 255.
    EXPECT_DOUBLE_EQ(v.dblValue, 255.0);

    int32_t words[2] = {};
    CLI_WriteTypedElement(nullptr, 1e10, words, CLI_ELEM_INT32, 1);
    EXPECT_EQ(words[1], 2147483647);
    // Whole-number elements lose their fraction toward zero, so -7.9 is stored as -7.
    CLI_WriteTypedElement(nullptr, -7.9, words, CLI_ELEM_INT32, 0);
    EXPECT_EQ(words[0], -7);

    int16_t shorts[1] = {};
    // The lower end is limited as well: -40000 becomes -32768 and does not wrap round.
    CLI_WriteTypedElement(nullptr, -40000.0, shorts, CLI_ELEM_INT16, 0);
    EXPECT_EQ(shorts[0], -32768);

    int64_t longs[1] = {};
    // The value is larger than 32 bits can hold, so it survives only if it is never narrowed to an
    // int on the way.
    CLI_WriteTypedElement(nullptr, 12345678901.9, longs, CLI_ELEM_INT64, 0);
    EXPECT_EQ(longs[0], 12345678901LL);

    float floats[1] = {};
    CLI_WriteTypedElement(nullptr, 0.5, floats, CLI_ELEM_FLOAT, 0);
    ASSERT_EQ(CLI_ReadTypedElement(nullptr, floats, CLI_ELEM_FLOAT, 0, &v), 0);
    EXPECT_DOUBLE_EQ(v.dblValue, 0.5);

    double doubles[3] = {};
    CLI_WriteTypedElement(nullptr, 2.25, doubles, CLI_ELEM_DOUBLE, 2);
    CLI_ReadTypedElement(nullptr, doubles, CLI_ELEM_DOUBLE, 2, &v);
    EXPECT_DOUBLE_EQ(v.dblValue, 2.25);

    char text[16] = "a name";
    // A text element is read as a string up to its terminator, and v then owns a slot that the
    // last line gives back.
    ASSERT_EQ(CLI_ReadTypedElement(nullptr, text, CLI_ELEM_TEXT, 0, &v), 0);
    EXPECT_STREQ(v.pszString, "a name");
    // Text elements cannot be written as numbers. Unknown element types and a null destination
    // give the same code.
    EXPECT_EQ(CLI_WriteTypedElement(nullptr, 1.0, text, CLI_ELEM_TEXT, 0), CLI_ERR_TYPE_CONFLICT);
    EXPECT_EQ(CLI_WriteTypedElement(nullptr, 1.0, text, 0, 0), CLI_ERR_TYPE_CONFLICT);
    EXPECT_EQ(CLI_ReadTypedElement(nullptr, text, 9, 0, &v), CLI_ERR_TYPE_CONFLICT);
    EXPECT_EQ(CLI_ReadTypedElement(nullptr, text, CLI_ELEM_INT8, 0, nullptr), CLI_ERR_TYPE_CONFLICT);
    CLI_FreeValue(&v);
}

TEST_F(ScriptTest, VariableTable)
{
    int length = -1;
    // The name is taken from the start of a longer text, and length tells the caller how far to
    // move on. It is set to 0 when nothing is found.
    EXPECT_EQ(CLI_FindVariable("a1+2", &length), nullptr);
    EXPECT_EQ(length, 0);
    T_CLI_Variable* a = CLI_FindOrCreateVariable("a1", CLI_TYPE_INT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.iType, CLI_TYPE_INT);
    EXPECT_EQ(CLI_FindVariable("a1+2", &length), a);
    EXPECT_EQ(length, 2);
    // The whole name must match: "a1b" does not find "a1".
    EXPECT_EQ(CLI_FindVariable("a1b", nullptr), nullptr);
    EXPECT_EQ(CLI_FindVariable("A1", nullptr), nullptr);  // names are case-sensitive
    EXPECT_EQ(CLI_FindOrCreateVariable("a1", CLI_TYPE_DOUBLE), a);  // existing one unchanged
    EXPECT_EQ(a->value.iType, CLI_TYPE_INT);
    EXPECT_EQ(CLI_FindOrCreateVariable("9x", CLI_TYPE_DOUBLE), nullptr);
    T_CLI_Variable* s = CLI_FindOrCreateVariable("s", CLI_TYPE_STRING);
    EXPECT_EQ(s->value.iType, CLI_TYPE_STRING);
    // A new string variable has no slot yet, so declaring one does not use up the pool.
    EXPECT_EQ(s->value.pszString, nullptr);

    // Names keep at most 32 characters; a longer one finds the same entry each time.
    const std::string longName(40, 'n');
    // The name is cut the same way for storing and for searching. Otherwise the second call would
    // miss the entry of 32 characters and create another.
    T_CLI_Variable* first = CLI_FindOrCreateVariable(longName.c_str(), CLI_TYPE_DOUBLE);
    EXPECT_EQ(std::strlen(first->szName), 32u);
    EXPECT_EQ(CLI_FindOrCreateVariable(longName.c_str(), CLI_TYPE_DOUBLE), first);
    // Three entries exist: a1, s and the long name. The failed searches and the refused "9x"
    // created none.
    EXPECT_EQ(CLI_CountFreeVariables(), CLI_MAX_VARIABLES - 3);
}

TEST_F(ScriptTest, InfoCountsAfterStringAssignments)
{
    const int freeStrings = CLI_CountFreeStrings();
    // A string variable holds one slot for as long as it holds text. Assigning a number changes
    // its type and gives the slot back.
    ASSERT_EQ(script_test::Execute("t = \"abc\""), 0);
    EXPECT_EQ(CLI_CountFreeStrings(), freeStrings - 1);
    ASSERT_EQ(script_test::Execute("t = 1"), 0);
    EXPECT_EQ(CLI_CountFreeStrings(), freeStrings);
    // Starting again empties the variable table and the string pool together.
    CLI_Init();
    EXPECT_EQ(CLI_CountFreeVariables(), CLI_MAX_VARIABLES);
    EXPECT_EQ(CLI_CountFreeStrings(), CLI_NUM_STRING_SLOTS);
}

}  // namespace

}  // namespace values_test
