// The checked float array.
#include "analysis/checked_float_array.h"

#include <cstring>
#include <limits>

#include "util/memory.h"

// Resizes and checks float buffers whose guard words must match before the data count as usable.
// TFloatAr_GetSize and TFloatAr_SetSize both rely on the validity test.
bool TFloatAr_IsValid(const TFloatAr* array) {
    return array != nullptr && array->pfltData != nullptr && array->dwCount != 0 &&
           array->dwGuard1 == TFLOATAR_GUARD1 && array->dwGuard2 == TFLOATAR_GUARD2;
}

uint32_t TFloatAr_GetSize(const TFloatAr* array) {
    return TFloatAr_IsValid(array) ? array->dwCount : 0;
}

bool TFloatAr_SetSize(TFloatAr* array, uint32_t n) {
    if (array == nullptr) return false;
    if (TFloatAr_IsValid(array) && (n != array->dwCount || n == 0)) {
        UTL_free(array->pfltData);
        array->pfltData = nullptr;
        array->dwCount = 0;
    }
    // The tracked allocator takes a 32-bit byte count.
    constexpr uint32_t kMaxElements = std::numeric_limits<int32_t>::max() / sizeof(float);
    // Needs a null data pointer: an array with data but a damaged guard is neither freed nor
    // replaced, and the call fails for n above 0.
    if (n > 0 && n <= kMaxElements && array->pfltData == nullptr) {
        auto* data = static_cast<float*>(
            UTL_NamedMalloc("TFloatAr", static_cast<int32_t>(n * sizeof(float))));
        if (data != nullptr) {
            std::memset(data, 0, n * sizeof(float));
            array->pfltData = data;
            array->dwCount = n;
            array->dwGuard1 = TFLOATAR_GUARD1;
            array->dwGuard2 = TFLOATAR_GUARD2;
        }
    }
    // With n = 0 this is true even for an emptied array.
    return TFloatAr_GetSize(array) >= n;
}
