// The engine's one registered spectrum player.
#include "engine/spectrum_player_link.h"

#include <atomic>

namespace {

// Read by the sound thread while the main thread may register: the record is published whole.
std::atomic<const T_SpectrumPlayerLink*> g_player{nullptr};

}  // namespace

void SOUND_RegisterSpectrumPlayer(const T_SpectrumPlayerLink* player)
{
    g_player.store(player, std::memory_order_release);
}

const T_SpectrumPlayerLink* SOUND_SpectrumPlayer()
{
    return g_player.load(std::memory_order_acquire);
}
