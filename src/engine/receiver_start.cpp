// The receiver start's worker thread and its outcome.
#include "engine/receiver_start.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "devices/input_source.h"

namespace {

std::thread s_worker;
std::atomic<bool> s_begun{false};     // a start was begun and its outcome is not taken yet
std::atomic<bool> s_finished{false};  // the worker is done (its outcome is in s_started)
bool s_started = false;
const T_InputSource* s_source = nullptr;

}  // namespace

bool SOUND_BeginReceiverStart(const T_InputSource* source)
{
    if (s_begun.load()) return false;
    s_source = source;
    s_started = false;
    s_finished.store(false);
    try {
        s_worker = std::thread([source] {
            s_started = INPUTSRC_Start(source);
            s_finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    s_begun.store(true);
    return true;
}

bool SOUND_IsReceiverStarting()
{
    return s_begun.load();
}

bool SOUND_TakeFinishedReceiverStart(const T_InputSource** source, bool* started)
{
    if (!s_begun.load() || !s_finished.load(std::memory_order_acquire)) return false;
    s_worker.join();
    *source = s_source;
    *started = s_started;
    s_begun.store(false);
    return true;
}

void SOUND_WaitForReceiverStart()
{
    if (s_worker.joinable()) s_worker.join();
    s_begun.store(false);
}
