// Stand-ins for parts of the device layer that are not built yet: the receivers' control
// (registered as input sources by devices/receiver_sources.cpp). The sound-card device is
// devices/sound_device.h.
#pragma once

#include <cstdint>

#include "devices/perseus_control.h"
#include "devices/receiver_compensation.h"
#include "devices/receiver_rates.h"
#include "devices/receiver_sources.h"
// The library devices' control panels that stood here before.
#include "devices/sound_device_plugins.h"
// The Winamp plug-in host's start-up scan and shut-down that stood here before.
#include "devices/winamp_host.h"
#include "devices/sdr14_control.h"
// The serial module and the transceiver control that stood here before.
#include "devices/rig_scope.h"
#include "devices/serial_ports.h"

// The SDR-IQ / SDR-14 receiver: devices/sdr14_control.h.
inline CSDR14Ctrl* SDR14Dev = nullptr;

// The Perseus receiver: devices/perseus_control.h.

// --- The serial module, the receivers' panels and the drivers, as the main window drives them ---

// Retuning the input device's front end: devices/receiver_sources.h.

// Refreshes the SDR-IQ and Perseus panels when they are open. No panels yet.
inline void RefreshReceiverPanels() {}
// Records whether a receiver's panel was open (when saving) and closes the panels.
inline void CloseReceiverPanels(bool /*saving*/) {}
// The receivers' gain compensation: devices/receiver_compensation.h.
