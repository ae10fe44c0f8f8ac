// The circuit window's wires: black bars 2 pixels wide, each wire one widget masked to its
// segments, so that only the bar itself is drawn and takes clicks. The fixed wires join the
// blocks as the chain does; the switchable ones (T_DiagramWire) show or hide with the routing.
#pragma once

#include <QFrame>

#include "engine/circuit_diagram.h"

// Makes every wire on the window (made before the blocks, they lie behind them); the
// switchable ones are returned by their T_DiagramWire. Every wire passes its events through
// the filter.
void CIRCUITUI_BuildWires(QWidget* form, QObject* filter, QFrame* switchable[DIAG_NUM_WIRES]);
