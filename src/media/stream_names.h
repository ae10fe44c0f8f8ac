// The network stream client's naming rules: the file type that a file name or URL implies, and
// whether a name addresses a network stream. The audio-file front end, the play list and the
// analysis input ask them before anything is opened.
#pragma once

// The file type code that a file name or URL implies: its extension decides; without a known
// one, an http, rawtcp or tcp URL is a stream of unknown type (11) when the hint is 0, and
// everything else keeps the hint.
int INET_GetFileTypeFromName(const char* name, int hint);

// True for a name written as a URL: its first ':' follows at least three characters and is
// followed by "//" ("http://", "rawtcp://", "udp://", ...).
bool INET_IsURL(const char* name);
