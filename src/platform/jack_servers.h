// Which JACK servers this user can reach: the default server's name and the named servers
// running now (each server listens on a socket in JACK's folder of shared memory).
#pragma once

#include <string>
#include <vector>

// The name a client reaches without naming a server: $JACK_DEFAULT_SERVER, else "default".
std::string PLAT_DefaultJackServerName();

// Names of the servers of this user that accept connections now, sorted; servers that were
// killed leave their socket behind and are not listed. `folder` is JACK's socket folder
// (null: the one the JACK library uses, /dev/shm).
std::vector<std::string> PLAT_FindRunningJackServers(const char* folder = nullptr);
