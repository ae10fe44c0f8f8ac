// Image files: bitmaps written as BMP, JPEG or PNG and read from BMP or JPEG, the format chosen
// by the file name's extension. Screen captures, the web server's images and the plot export
// save through here; the digimode terminal loads pictures through here.
#pragma once

#include <QtGui/QImage>

// What the last load or save did ("not called yet" before the first), for windows to show.
constexpr int IMG_STATUS_TEXT_SIZE = 260;
extern char IMG_StatusText[IMG_STATUS_TEXT_SIZE];

// Writes the image by the extension (".bmp", ".jpg"/".jpeg" with the quality 0..100,
// ".png"; upper or lower case). 1 when the file was written, else 0; sets the status text.
int IMG_SaveBitmap(const char* fileName, const QImage& image, int quality);

// Reads a ".bmp" or ".jpg"/".jpeg" file into the image (resized to the picture). A JPEG read
// into an image of 15, 16 or 24 bits per pixel keeps that format, else it becomes 32-bit RGB.
// 1 when loaded, else 0 (the image is then unchanged); sets the status text.
int IMG_LoadBitmap(const char* fileName, QImage* image);

int IMG_LoadJpeg(const char* fileName, QImage* image);
int IMG_SaveJpeg(const char* fileName, int quality, const QImage& image);

// PNG of 8-bit palette colours when the picture holds at most 256 colours, else of 24-bit RGB.
// 32-bit images are written as they are, 15- and 16-bit ones by their colours; other pixel
// formats are refused. The quality is not used. Sets its own status texts.
int IMG_SavePng(const char* fileName, int quality, const QImage& image);
