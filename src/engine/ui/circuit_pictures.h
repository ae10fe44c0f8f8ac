// The circuit window's switch pictures (22 x 22, transparent), drawn once per kind: the output
// switches with two contacts on the left (L5 above, R5 below) and the outlet on the right, the
// generator switches with the feed on top and the contacts of the input adder (left) and of
// the output adder (right) below.
#pragma once

#include <QPixmap>

// The picture of a T_SwitchPicture; an empty pixmap for any other number.
QPixmap CIRCUITUI_SwitchPixmap(int picture);
