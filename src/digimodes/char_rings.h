// The character rings and the message queue of a digimode channel: the transmit ring from the
// terminal or script to the modulators, the receive ring from the demodulators to the terminal,
// the receive history, and the queue of Hellschreiber columns.
#pragma once

#include <cstdint>

struct t_DigM_TxMessage;

// Transmit side.
void DIGIMODE_PutTxChar(int channel, int character);
void DIGIMODE_ClearTxBuffer(int channel);
void DIGIMODE_SetHellTxText(int channel, const char* text);
bool DIGIMODE_IsTxBufferFull(int channel);
bool DIGIMODE_IsTxBufferAlmostFull(int channel);
bool DIGIMODE_IsTxIdle(int channel);
int DIGIMODE_GetNextTxChar(int channel);
int DIGIMODE_PutTxMessage(int channel, const t_DigM_TxMessage* message);
int DIGIMODE_GetTxMessage(int channel, t_DigM_TxMessage* destination);

// Receive side.
void DIGIMODE_PutRxChar(int channel, int value);
void DIGIMODE_PutRxString(int channel, const char* text);
int DIGIMODE_GetRxChar(int channel);
// Takes up to `maximum` entries, oldest first, under one lock; returns how many were taken
// (0 when the ring is empty, the channel not ready or the arguments unusable).
int DIGIMODE_GetRxChars(int channel, int32_t* destination, int maximum);
int DIGIMODE_GetRxHistory(int channel, char* destination, int maximum);
