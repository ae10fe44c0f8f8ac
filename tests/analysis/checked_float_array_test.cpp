// The checked float array: sizing, zeroing and the guard words.
#include "analysis/checked_float_array.h"

#include <gtest/gtest.h>

#include "util/memory.h"

namespace checked_float_array_test {

namespace {

// Walks one TFloatAr through its life: zeroed and invalid, sized and valid, resized, then released
// by a size of 0. A second array has each guard word damaged in turn, after which it counts as
// invalid and its size reads as 0.
TEST(CheckedFloatArray, SizesFreesAndKeeps) {
    TFloatAr array{};
    EXPECT_FALSE(TFloatAr_IsValid(&array));
    EXPECT_EQ(TFloatAr_GetSize(&array), 0u);
    ASSERT_TRUE(TFloatAr_SetSize(&array, 100));
    EXPECT_TRUE(TFloatAr_IsValid(&array));
    EXPECT_EQ(TFloatAr_GetSize(&array), 100u);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(array.pfltData[i], 0.0f);
    EXPECT_EQ(array.dwGuard1, 0x27182818u);
    EXPECT_EQ(array.dwGuard2, 0x31415926u);

    // The same size keeps the data; another size starts afresh with zeros.
    array.pfltData[5] = 3.0f;
    float* const before = array.pfltData;
    ASSERT_TRUE(TFloatAr_SetSize(&array, 100));
    EXPECT_EQ(array.pfltData, before);
    EXPECT_EQ(array.pfltData[5], 3.0f);
    ASSERT_TRUE(TFloatAr_SetSize(&array, 50));
    EXPECT_EQ(TFloatAr_GetSize(&array), 50u);
    EXPECT_EQ(array.pfltData[5], 0.0f);

    // Taken while 50 floats of 4 bytes are held, so the release below must lower the count by
    // exactly 200 bytes.
    const int64_t bytesBefore = UTL_GetAllocatedBytes();
    EXPECT_TRUE(TFloatAr_SetSize(&array, 0));
    EXPECT_EQ(array.pfltData, nullptr);
    EXPECT_EQ(UTL_GetAllocatedBytes(), bytesBefore - 50 * 4);
    EXPECT_FALSE(TFloatAr_IsValid(&array));
}

TEST(CheckedFloatArray, DamagedGuardMakesItInvalid) {
    TFloatAr array{};
    ASSERT_TRUE(TFloatAr_SetSize(&array, 8));
    array.dwGuard2 = 0;
    EXPECT_FALSE(TFloatAr_IsValid(&array));
    EXPECT_EQ(TFloatAr_GetSize(&array), 0u);
    // Guard 2 is put right before guard 1 is damaged, so that each guard is shown to matter alone.
    array.dwGuard2 = TFLOATAR_GUARD2;
    array.dwGuard1 = 1;
    EXPECT_FALSE(TFloatAr_IsValid(&array));
    array.dwGuard1 = TFLOATAR_GUARD1;
    EXPECT_TRUE(TFloatAr_SetSize(&array, 0));
    EXPECT_FALSE(TFloatAr_SetSize(nullptr, 4));
}

}  // namespace

}  // namespace checked_float_array_test
