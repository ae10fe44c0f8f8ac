// The 16-bit CRC by which changed settings records are noticed.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC of the CCITT polynomial 0x1021 over `length` bytes, starting from 0x4846; each byte
// enters at the bottom of the register after the table step. Null or empty data gives
// 0x4846.
int32_t UTL_CRC16(const void* data, size_t length);
