// The general settings of the user file: [GENERAL] (window locking, mouse wheel, DDE,
// debugging, frequency input fields, station lists, the transceiver control's option
// words) and the name and description of the current settings in [ABOUT]; their defaults.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"
#include "platform/ini_file.h"

// DebugFlags bits.
constexpr int32_t CFG_DEBUG_NEW_LOG_AT_START = 0x0001;  // begin a new debug log at start-up

// RigControlFlags bits.
// Set: on start-up the settings are sent to the radio; clear: they are read from it.
constexpr int32_t CFG_RIGCTRL_SEND_SETTINGS_TO_RADIO = 0x0001;
// The spectrum analysis takes the spectra of the transceiver's scope instead of its own.
constexpr int32_t CFG_RIGCTRL_REMOTE_SPECTRUM = 0x0002;

// The settings' name shown before any file or preset names it.
constexpr const char* CFG_DEFAULT_MENU_TEXT = "Default settings";

// Gives the [ABOUT] texts and the [GENERAL] settings (in UConfig, and the debug log's
// UseOutputDebugString) their built-in defaults.
void CFG_SetGeneralDefaults();

// [ABOUT] MenuText and InfoText of a user file (the file header is the store's).
void CFG_LoadUserAboutTexts(const CIniFile& ini);
void CFG_SaveUserAboutTexts(CIniFile& ini);

// [GENERAL].
void CFG_LoadGeneralSection(const CIniFile& ini);
void CFG_SaveGeneralSection(CIniFile& ini);

// The rows of both: [ABOUT] (the user texts) and [GENERAL].
T_CFG_SectionList CFG_GeneralSections();
