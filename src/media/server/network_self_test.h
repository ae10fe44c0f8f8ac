// The network module's start-up check: Base64, SHA-1 and the WebSocket accept value against
// known answers, so that a broken build of them is reported before a browser or a stream
// peer meets it.
#pragma once

// 1 when every check passes, else the negative number of the first failed step (-1 .. -19).
int INET_Init();
