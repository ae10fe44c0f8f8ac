// Fuzz target of the number-array reader: arbitrary text decoded into a small and a large
// array. It must never write past the maximum count, report more values than it may, or leave
// a value between the floor mark and -1e20; what it reads must survive being written again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_store.h"

namespace {

constexpr float kUntouched = 12345.0f;

void DecodeInto(const std::string& text, int maxCount)
{
    // One guard value on each side of the array.
    std::vector<float> values(static_cast<size_t>(maxCount) + 2, kUntouched);
    const int n = CFG_DecodeFloatArray(text.c_str(), values.data() + 1, maxCount);
    if (n < 0 || n > maxCount) abort();
    if (values.front() != kUntouched || values.back() != kUntouched) abort();
    for (int i = n; i < maxCount; ++i) {
        if (values[static_cast<size_t>(i) + 1] != kUntouched) abort();
    }
    for (int i = 0; i < n; ++i) {
        const float v = values[static_cast<size_t>(i) + 1];
        if (v <= CFG_FLOAT_ARRAY_FLOOR && v != CFG_FLOAT_ARRAY_FLOOR_VALUE) abort();
    }

    // Written again and read back: the same count, and the floor stays the floor (a value just
    // above it may round onto it at six digits).
    std::vector<char> encoded(static_cast<size_t>(n) * 32 + 64);
    const int written = CFG_EncodeFloatArray(values.data() + 1, n, 6, encoded.data(),
                                             static_cast<int>(encoded.size()));
    if (written != n) abort();
    std::vector<float> again(static_cast<size_t>(n) + 1, kUntouched);
    if (CFG_DecodeFloatArray(encoded.data(), again.data(), n) != n) abort();
    for (int i = 0; i < n; ++i) {
        const bool floor = values[static_cast<size_t>(i) + 1] == CFG_FLOAT_ARRAY_FLOOR_VALUE;
        if (floor && again[static_cast<size_t>(i)] != CFG_FLOAT_ARRAY_FLOOR_VALUE) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DecodeInto(text, 4);
    DecodeInto(text, 131073);
    return 0;
}
