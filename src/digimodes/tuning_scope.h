// The terminal's tuning scope: what the channel's decoder left in the modem buffer's scope part,
// drawn into an image (traces over time, X/Y, phase vectors, phase changes, bars), and the
// hand-over of that buffer between the sound thread's producers and the drawing.
#pragma once

#include <QImage>

#include <mutex>

#include "config/digimode_settings.h"
#include "digimodes/digimode_records.h"

// Claims a complete buffer for drawing (state 3.. to 2) under the producers' lock; returns the
// display type, or 0 when nothing is ready (collecting, too few points, stopped).
int TERM_ClaimScope(t_DigM_ModemBuffer& m, std::recursive_mutex& lock);
// Hands it back to the producers (count 0, trigger off, then state 1) under the lock.
void TERM_ReleaseScope(t_DigM_ModemBuffer& m, std::recursive_mutex& lock);

// Draws the claimed buffer of display type `type` into target (of the picture's size) and sets
// the requested point count for the next round. nodeRate serves when the buffer names no sample
// rate. Returns false when nothing could be drawn ("no data ?").
bool TERM_DrawScopeImage(QImage& target, int type, t_DigM_ModemBuffer& m, t_DigM_Settings& s, double nodeRate);

// Claim, draw, hand back: the timer's one call. Returns true when a picture was made.
bool DrawTuningScope(QImage& target, t_DigM_ModemBuffer& m, t_DigM_Settings& s, std::recursive_mutex& lock,
                     double nodeRate);
