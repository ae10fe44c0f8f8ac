// Where the receivers' threads were last.
#include "devices/receiver_source_lines.h"

std::atomic<int32_t> SDR14_LineUsb{0};
std::atomic<int32_t> SDR14_LineTcp{0};
std::atomic<int32_t> SDR14_LineFifo{0};
std::atomic<int32_t> PERSEUS_Line{0};
std::atomic<int32_t> PERSEUS_LineUsb{0};
