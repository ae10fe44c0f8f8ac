// Pictures of many megabytes (a waterfall of 10,000 lines, its screen capture) in memory that
// the kernel maps in 2 MB pages where it allows that (see large_pages.h): a 40 MB picture is
// otherwise mapped in 10,000 separate faults as it is first drawn.
#pragma once

#include <QImage>

// An image of the size and format, its pixels not yet set (as QImage's own constructor), in
// large pages when it is a 32-bit image of at least one large page; else a plain QImage.
// Null when there is no memory for it.
QImage UTL_MakeLargeImage(int width, int height, QImage::Format format);
