// Dates and times: Unix seconds (UTC, as doubles) to calendar fields and text and back,
// with the small pattern language used for log prefixes, file headers, captions and
// file names. Everything here is UTC; the local time zone and the locale play no part.
#pragma once

#include <cstdint>
#include <string>

// Three-letter month names, January first.
extern const char* const UTL_MonthNamesUpper[12];  // "JAN" .. "DEC"
extern const char* const UTL_MonthNamesMixed[12];  // "Jan" .. "Dec"

// Splits a Unix time into UTC fields of the proleptic Gregorian calendar. Every output may
// be null. Times before 1970 work (days are counted with a floor); the second keeps the
// fraction. A time that is not finite is taken as 0.
void UTL_UnixToDateTime(double unixTime, int32_t* year, int32_t* month, int32_t* day,
                        int32_t* hour, int32_t* minute, double* second);

// The inverse: Unix seconds of a UTC date and time. Fields are not checked; days, hours,
// minutes and seconds enter linearly (an hour of -1 lands on the previous day).
double UTL_DateTimeToUnix(int32_t year, int32_t month, int32_t day, int32_t hour,
                          int32_t minute, double second);

// Writes the UTC time by a pattern: YYYY YYY YY Y year, MMM MMm month name, MM Mm M month,
// DD D day, hh h hour, mm m minute, ss s whole seconds, ".s" ".ss" ... right after the
// seconds a fraction (truncated); every other character is copied. At most size - 1
// characters and a terminator are written (80 bytes suffice for every pattern in use).
void UTL_FormatDateTime(const char* pattern, double unixTime, char* output, int32_t size);

// Writes hours (modulo 24), minutes and seconds of a time as "hh<sep>mm<sep>ss". Given a
// Unix time this is its UTC time of day. At most size - 1 characters are written.
void UTL_FormatTimeOfDay(double seconds, char* output, char separator, int32_t size);
// The same as "hh:mm:ss".
std::string UTL_TimeOfDayText(double seconds);

// Reads a date and time at the cursor by the letters of UTL_FormatDateTime. *unixTime is
// the reference on entry (its fields fill what the pattern does not read) and the result
// on return; a negative reference, or one from the year 10000 on, lends only its time of
// day. The cursor ends behind the last character read. Always returns 1.
int UTL_ParseDateTime(const char* pattern, double* unixTime, const char** cursor);

// Reads a date and time as a user types it: numbers separated by the time separator
// (hour, minute, second), by the date separator (day, month, year) or by '-' (ISO order:
// year, month, day). Fields not given keep those of the reference time. The result goes
// to *output when output is not null. Returns where reading stopped.
const char* UTL_ParseDateTimeFields(const char* text, double referenceTime, double* output,
                                    char dateSeparator, char timeSeparator);
