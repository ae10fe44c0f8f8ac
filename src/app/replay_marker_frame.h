// The frame on the waterfall that follows the spectrum player while it replays.
#pragma once

struct T_MainWindow;

// While the player plays and no range is marked: the frame spans the player's input band and
// its play time up to three waterfall lines later, redrawn when the play time moved. Hidden
// once the player stops.
void ShowReplayMarkerFrame(T_MainWindow& form);
