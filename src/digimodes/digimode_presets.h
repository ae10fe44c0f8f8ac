// The standard digimode presets of the settings dialog's "Select predefined mode..." menu, as a
// table: which parameters each entry writes into the dialog's fields, and the slow modes' check
// whether the main window's spectrum display suits them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Optional switches: -1 = the entry leaves the control as it is.
struct T_DigiPreset {
    const char* Caption = "";  // the menu item
    const char* Submenu = "";  // the menu it is in
    int32_t OperMode = 0;
    int32_t Modulation = 0;
    int32_t CodesetNr = 0;
    int32_t BitEncoding = 0;
    int32_t PulseShaping = 0;
    std::string SymbolRate;  // texts as written into the fields; empty = unchanged
    std::string Shift;
    std::string ShapePercent;
    std::string OutputLevel;
    std::string Squelch;
    int Afc = -1;
    int NarrowAfc = -1;
    int AutoSwitch2Tx = -1;
    int AutoSwitch2Rx = -1;
    int FlipMainAnalyser = -1;
    bool MskScope = false;       // one symbol per division, U(t), no trigger, grid
    std::string TxCentre;        // also copied into the receive centre
    int UseDll = -1;
    int TxMultiplier = -1;
    // Serial framing (the settings' Async... codes); -1 leaves the control as it is.
    int AsyncStartBit = -1;
    int AsyncDataBits = -1;
    int AsyncParity = -1;
    int AsyncStopBit = -1;
    int SlowModeT = 0;           // main-window check for this dot or chirp time (s)
    bool SwitchMainWindow = false;  // switches without asking (parallel MT Hell)
    std::string Status;           // status panel text; empty = none
};

// Every entry of the menu in its order.
const std::vector<T_DigiPreset>& DIGIMODE_Presets();
const T_DigiPreset* DIGIMODE_FindPreset(const std::string& caption);

// The main window's fit for a slow mode of dot or chirp time T: 0 for a T the check does not
// know; else the Quick-Settings preset (1..4) and whether the display already suits it.
struct T_SlowModeFit {
    int Preset = 0;
    double SecondParameter = 0.0;
    bool Suited = false;
};
T_SlowModeFit DIGIMODE_SlowModeFit(int T, int sampleRate, int spectrumOrient, double binWidth, double scrollInterval);
