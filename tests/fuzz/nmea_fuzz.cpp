// Fuzz target of the NMEA decoder (bytes from a GPS receiver's port, or text read from the
// audio): the line assembly takes any bytes, and the sentence parser keeps its cursor inside
// the text and its stored sentences terminated and short.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "references/gps_fix.h"

namespace {

void CheckTexts(const T_GPS_FIX& fix)
{
    for (const char* text : {fix.lastRMC, fix.lastGGA, fix.lastGLL, fix.lastZDA, fix.lastOtherKnown, fix.lastUnknown}) {
        if (strnlen(text, GPS_SENTENCE_TEXT_SIZE) > GPS_SENTENCE_TEXT_SIZE - 3) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = false;
    if (!initialised) {
        GPS_Init(GPS_KIND_NMEA);
        initialised = true;
    }
    GPS_ProcessReceivedBytes(reinterpret_cast<const char*>(data), static_cast<int>(size), 1.0, nullptr);
    CheckTexts(GPS_ReadFix());

    // The parser on zero-terminated text, sentence after sentence.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    T_GPS_FIX fix{};
    char* cursor = text.data();
    char* const end = text.data() + text.size();
    for (int guard = 0; cursor < end && guard < 10000; ++guard) {
        char* before = cursor;
        const int result = GPS_ParseNmeaSentence(&cursor, &fix);
        if (result < 0 || result > 4) abort();
        if (cursor < before || cursor > end) abort();
        if (cursor == before) ++cursor;  // a sentence that did not move on is skipped
    }
    CheckTexts(fix);
    if (fix.posValid != 0 && (fix.Lat_asec > 100 * 360000 || fix.Lat_asec < -100 * 360000)) abort();
    return 0;
}
