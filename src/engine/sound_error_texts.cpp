// The sound thread's input and output error texts, published for the windows that show them:
// the thread writes its own arrays at will during a pass; a reader on another thread gets a
// whole copy that no write overlapped.
#include <cstring>

#include "dsp/seq_lock.h"
#include "engine/sound_thread.h"

namespace {

T_SeqLocked<T_SoundErrorTexts> s_published;
// What was published last (the publisher's own copy), so that an unchanged pass writes nothing.
T_SoundErrorTexts s_last{};

}  // namespace

void SOUND_PublishErrorTexts()
{
    T_SoundErrorTexts texts{};
    std::memcpy(texts.Input, SOUND_InputErrorText, sizeof texts.Input);
    std::memcpy(texts.Output, SOUND_OutputErrorText, sizeof texts.Output);
    texts.Input[sizeof texts.Input - 1] = '\0';
    texts.Output[sizeof texts.Output - 1] = '\0';
    if (std::memcmp(&texts, &s_last, sizeof texts) == 0) return;
    s_last = texts;
    s_published.Write(texts);
}

T_SoundErrorTexts SOUND_GetErrorTexts()
{
    return s_published.Read();
}
