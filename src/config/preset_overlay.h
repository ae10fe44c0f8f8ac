// Preset overlays: tables of (field, value) rows that a preset lays over the settings in one
// step. A row is a settings row (config/settings_rows.h) without a key whose built-in default
// is the preset's value, so the same compile-time checks hold: a value must be of its field's
// kind and a text must fit its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "config/settings_rows.h"

// Gives every row's field the row's value, in the table's order.
void CFG_ApplyOverlay(std::span<const T_CFG_SettingRow> rows);

// The helpers that make overlay rows; tables are made with cfg_rows::Rows, Join and Repeat.
namespace cfg_overlay {

constexpr T_CFG_SettingRow Set(int32_t& field, int32_t value)
{
    return cfg_rows::Int(cfg_rows::NoKey, field).Default(value);
}
constexpr T_CFG_SettingRow Set(double& field, double value)
{
    return cfg_rows::Double(cfg_rows::NoKey, field).Default(value);
}
constexpr T_CFG_SettingRow Set(uint8_t& field, uint8_t value)
{
    return cfg_rows::Flag(cfg_rows::NoKey, field).Default(static_cast<int32_t>(value));
}
// A text of at most Length characters (the buffer's size less one when Length is 0).
template <int32_t Length = 0, std::size_t M>
constexpr T_CFG_SettingRow Set(char (&field)[M], const char* text)
{
    return cfg_rows::Text<Length>(cfg_rows::NoKey, field).Default(text);
}

}  // namespace cfg_overlay
