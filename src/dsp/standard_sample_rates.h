// The standard sample rates: the sound-card rates, the receivers' and the plug-ins' usual rates
// divided by powers of two and three, to which a rate read from a file header is rounded when it
// lies within 1 Hz of one.
#pragma once

// The standard rate within 1 Hz of the rate, else the rate itself.
double SOUND_RoundToStandardSampleRate(double rate);
