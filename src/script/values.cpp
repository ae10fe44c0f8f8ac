// Value records: setters, copies, conversions and typed elements.
#include "script/values.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "script/formatting.h"
#include "script/string_slots.h"

namespace {

template <typename T>
void StoreElement(void* data, int index, T x)
{
    std::memcpy(static_cast<char*>(data) + static_cast<std::size_t>(index) * sizeof(T), &x,
                sizeof(T));
}

template <typename T>
T LoadElement(const void* data, int index)
{
    T x;
    std::memcpy(&x, static_cast<const char*>(data) + static_cast<std::size_t>(index) * sizeof(T),
                sizeof(T));
    return x;
}

double Clamp(double x, double lowest, double highest)
{
    if (std::isnan(x)) return 0.0;
    return x < lowest ? lowest : (x > highest ? highest : x);
}

// Beyond the float range a finite double becomes an infinity, as the hardware rounds it.
float ToFloat(double x)
{
    if (x > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (x < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

}  // namespace

int32_t CLI_TruncToInt32(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(x);
}

int64_t CLI_TruncToInt64(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

void CLI_InitValue(T_CLI_Value* value, uint32_t type)
{
    if (value == nullptr) return;
    value->iType = type;
    value->dblValue = 0.0;
    value->iValue = 0;
    value->pszString = nullptr;
    value->iStrCapacity = 0;
    if (type == CLI_TYPE_STRING) {
        value->iType = CLI_TYPE_VOID;  // no old text to carry over
        if (CLI_AllocString(CLI_STRING_CAPACITY, value) == 0) value->iType = CLI_TYPE_STRING;
    }
}

void CLI_FreeValue(T_CLI_Value* value)
{
    if (value == nullptr) return;
    CLI_FreeStringSlot(value);
    value->iType = CLI_TYPE_VOID;
    value->dblValue = 0.0;
    value->iValue = 0;
}

void CLI_FreeValueArray(T_CLI_Value* values, int n)
{
    if (values == nullptr) return;
    for (int i = 0; i < n; ++i) {
        if (values[i].iType == CLI_TYPE_STRING) CLI_FreeStringSlot(&values[i]);
    }
}

int CLI_SetDouble(T_CLI_Value* value, double x)
{
    if (value == nullptr) return 0;
    CLI_FreeStringSlot(value);
    value->iType = CLI_TYPE_DOUBLE;
    value->dblValue = x;
    return 1;
}

int CLI_SetInt(T_CLI_Value* value, int32_t n)
{
    if (value == nullptr) return 0;
    CLI_FreeStringSlot(value);
    value->iType = CLI_TYPE_INT;
    value->iValue = n;
    value->dblValue = n;
    return 1;
}

int CLI_SetString(T_CLI_Value* value, const char* text)
{
    if (value == nullptr) return 0;
    if (text == nullptr) return 1;
    if (CLI_AllocString(CLI_STRING_CAPACITY, value) == 0) return 0;
    const std::size_t room = static_cast<std::size_t>(value->iStrCapacity);
    std::size_t length = std::strlen(text);
    if (length > room) length = room;
    std::memmove(value->pszString, text, length);
    value->pszString[length] = '\0';
    return 1;
}

int CLI_CopyValue(T_CLI_Context* /*context*/, const T_CLI_Value* source,
                  T_CLI_Value* destination)
{
    if (source == nullptr || destination == nullptr) return 0;
    if (source == destination) return 0;
    switch (source->iType) {
        case CLI_TYPE_STRING: {
            const char* text = source->pszString != nullptr ? source->pszString : "";
            if (CLI_SetString(destination, text) == 0) return CLI_ERR_OUT_OF_MEMORY;
            destination->iType = CLI_TYPE_STRING;
            destination->iValue = source->iValue;
            destination->dblValue = source->dblValue;
            return 0;
        }
        case CLI_TYPE_DOUBLE:
            CLI_FreeStringSlot(destination);
            destination->iType = CLI_TYPE_DOUBLE;
            destination->dblValue = source->dblValue;
            destination->iValue = 0;
            return 0;
        default:  // void, int and operator tokens copy the int field
            CLI_FreeStringSlot(destination);
            destination->iType = source->iType;
            destination->iValue = source->iValue;
            destination->dblValue = 0.0;
            return 0;
    }
}

int CLI_ConvertValue(T_CLI_Value* value, uint32_t type)
{
    if (value == nullptr) return 0;
    if (value->iType == type) return 1;
    switch (value->iType) {
        case CLI_TYPE_VOID:
            value->dblValue = 0.0;
            value->iValue = 0;
            if (type == CLI_TYPE_STRING) return CLI_SetString(value, "");
            value->iType = type;
            return 1;
        case CLI_TYPE_INT:
            if (type == CLI_TYPE_DOUBLE) {
                value->dblValue = value->iValue;
                value->iType = CLI_TYPE_DOUBLE;
                return 1;
            }
            if (type == CLI_TYPE_STRING) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", value->iValue);
                return CLI_SetString(value, text);
            }
            return 0;
        case CLI_TYPE_DOUBLE:
            if (type == CLI_TYPE_INT) {
                value->iValue = CLI_TruncToInt32(value->dblValue);
                value->iType = CLI_TYPE_INT;
                return 1;
            }
            if (type == CLI_TYPE_STRING) {
                char text[41];
                if (CLI_FormatNumber("####0.###", value->dblValue, text, 40) < 0) text[0] = '\0';
                return CLI_SetString(value, text);
            }
            return 0;
        default:
            return 0;
    }
}

int CLI_ReadTypedElement(T_CLI_Context* /*context*/, const void* data, int type, int index,
                         T_CLI_Value* value)
{
    if (value == nullptr || data == nullptr) return CLI_ERR_TYPE_CONFLICT;
    switch (type) {
        case CLI_ELEM_INT8: return CLI_SetDouble(value, LoadElement<uint8_t>(data, index)), 0;
        case CLI_ELEM_INT16: return CLI_SetDouble(value, LoadElement<int16_t>(data, index)), 0;
        case CLI_ELEM_INT32: return CLI_SetDouble(value, LoadElement<int32_t>(data, index)), 0;
        case CLI_ELEM_INT64:
            return CLI_SetDouble(value, static_cast<double>(LoadElement<int64_t>(data, index))), 0;
        case CLI_ELEM_FLOAT: return CLI_SetDouble(value, LoadElement<float>(data, index)), 0;
        case CLI_ELEM_DOUBLE: return CLI_SetDouble(value, LoadElement<double>(data, index)), 0;
        case CLI_ELEM_TEXT:
            // A text element is one character array; the index does not apply to it.
            return CLI_SetString(value, static_cast<const char*>(data)) != 0
                       ? 0
                       : CLI_ERR_OUT_OF_MEMORY;
        default:
            return CLI_ERR_TYPE_CONFLICT;
    }
}

int CLI_WriteTypedElement(T_CLI_Context* /*context*/, double x, void* data, int type, int index)
{
    if (data == nullptr) return CLI_ERR_TYPE_CONFLICT;
    switch (type) {
        case CLI_ELEM_INT8:
            StoreElement<int8_t>(data, index, static_cast<int8_t>(Clamp(x, -128.0, 127.0)));
            return 0;
        case CLI_ELEM_INT16:
            StoreElement<int16_t>(data, index, static_cast<int16_t>(Clamp(x, -32768.0, 32767.0)));
            return 0;
        case CLI_ELEM_INT32:
            StoreElement<int32_t>(data, index,
                                  static_cast<int32_t>(Clamp(x, -2147483647.0, 2147483647.0)));
            return 0;
        case CLI_ELEM_INT64:
            StoreElement<int64_t>(data, index, CLI_TruncToInt64(x));
            return 0;
        case CLI_ELEM_FLOAT:
            StoreElement<float>(data, index, ToFloat(x));
            return 0;
        case CLI_ELEM_DOUBLE:
            StoreElement<double>(data, index, x);
            return 0;
        default:
            return CLI_ERR_TYPE_CONFLICT;
    }
}
