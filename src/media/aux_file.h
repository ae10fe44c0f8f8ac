// The auxiliary data file (".aux") beside a recording: a text file whose rows tell, from a
// given sample number on, the time and GPS position (and optionally the calibrated sample
// rate, the radio frequency and a free text) that belong to the samples. The recorder writes
// a row whenever the position data of the incoming blocks changes; the player reads the rows
// back and attaches the data of the row that covers each block to that block. The front end
// (C_AnyAudioFileIO) owns the file; the row format lives here.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/chunk_info.h"

struct T_AuxDataRow;

// Consumes one blank, tab, comma or semicolon at the cursor; 1 when it did, else 0.
int AUX_SkipSeparator(const char** cursor);

// Replaces every comma of the text by the character.
void AUX_ReplaceCommas(std::string& text, char character);

// The two header lines of a new file (CR LF ended): the comment naming the recording (its
// name without the path) and the column titles with the separator, followed by the extra
// titles unchanged.
std::string AUX_MakeHeader(const char* recordingName, char separator,
                           const std::string& extraTitles);

// One data row (CR LF ended) for the samples from sampleNr on: sample number, position time,
// latitude, longitude, height and speed of the chunk info, then "sr=" when its rate is above
// 0 and differs from fileSampleRate, "rf=" when its radio frequency is not 0, and the free
// text when there is room; every comma (the free text's too) becomes the separator.
std::string AUX_MakeRow(uint64_t sampleNr, const T_ChunkInfo& chunkInfo, double fileSampleRate,
                        const char* text, char separator);

// Reads a data row into the record. The writer leaves out a rate equal to the file's, a radio
// frequency of 0 and an empty text, so a row without them gets fileSampleRate, 0 and no text.
// The update counter becomes updateCounter; other fields of the record stay. False (record
// unchanged) for a line that is not a data row: one that does not begin with a digit or lacks
// one of the six leading fields.
bool AUX_ParseRow(const char* line, int32_t updateCounter, double fileSampleRate,
                  T_AuxDataRow* row);
