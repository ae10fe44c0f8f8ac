// The info box's lines: node chunk information, black-box components, recorder state.
#include "engine/circuit_info_box.h"

#include <cmath>
#include <cstdio>

#include "config/blackbox_settings.h"
#include "config/user_config.h"
#include "engine/blackboxes.h"
#include "engine/circuit_components.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/tap_points.h"
#include "media/audio_file_types.h"
#include "script/formatting.h"
#include "util/date_time.h"
#include "util/value_format.h"

namespace {

// Turns a slot number into the text lines and colour of the info box. The slot's range picks the
// source: chunk information read from a node, the settings of a black box plus levels the running
// box publishes, or the state of the recorder. CIRCUIT_InfoBoxText makes that choice and hands
// over to one builder per kind. Nothing is kept between calls, so each call describes the moment
// it was made.
constexpr int kFirstBlackboxSlot = 22;
constexpr int kRecorderSlot = 26;

std::string Format(const char* format, double value)
{
    char text[64];
    CLI_FormatNumber(format, value, text, sizeof text);
    return text;
}

// Gives printable text even when the slot has no name, so callers may build a std::string from it
// without a null check.
std::string SlotName(int slot)
{
    const char* name = CIRCUIT_GetNodeInfoSlotName(slot);
    return name != nullptr && name[0] != '\0' ? name : "UnknownNode";
}

// Box indices start at the first black-box slot: slot 24 reads Blackbox[2]. The caller must pass
// 22 to 25, since the index is not checked here.
std::vector<std::string> BlackboxLines(int slot)
{
    // The settings of the box, which it takes over at its next chunk: the main thread never
    // reads the copy the sound thread works with.
    const T_BlackboxConfig& c = UConfig.Blackbox[slot - kFirstBlackboxSlot];
    static const struct {
        int32_t bit;
        const char* word;
    } kWords[] = {{CFG_BB_DELAY_LINE, " Delay"}, {CFG_BB_BANDPASS, " BPass"},      {CFG_BB_DC_REJECT, " DCrej"},
                  {CFG_BB_NOISE_BLANKER, " NBL"}, {CFG_BB_DEMODULATOR, " Mod"},  {CFG_BB_CORRELATOR, " Correl"},
                  {CFG_BB_HUM_FILTER, " HumF"}};
    // The words are split over two tables because AGC is printed between them, and AGC comes from
    // its own mode field instead of a CompType bit.
    static const struct {
        int32_t bit;
        const char* word;
    } kLaterWords[] = {{CFG_BB_NOISE_BLANKER_2, " EVE-NB"}, {CFG_BB_HARD_LIMITER, " HLim"}, {CFG_BB_IQ_INPUT, " IQ"},
                       {CFG_BB_DEEMPHASIS, " Deemph"},       {CFG_BB_CHIRP_FILTER, " Chirp-F"}};
    std::string line = SlotName(slot) + " :";
    for (const auto& w : kWords) {
        if ((c.CompType & w.bit) != 0) line += w.word;
    }
    if (c.AGCMode != 0) line += " AGC";
    for (const auto& w : kLaterWords) {
        if ((c.CompType & w.bit) != 0) line += w.word;
    }
    // Only the first noise blanker adds the level line. A box with just the second one shows "
    // EVE-NB" and stays at one line.
    if ((c.CompType & CFG_BB_NOISE_BLANKER) == 0) return {line};
    // The levels the running box published after its last chunk.
    const auto& shown = SOUND_Blackboxes[slot - kFirstBlackboxSlot].Shown;
    return {line, "NB:a=" + Format("#0.0", shown.NbAverage_dB.load()) + ", p=" + Format("#0.0", shown.NbPeak_dB.load()) +
                      " dBfs"};
}

// Cuts after the last slash or backslash, whichever comes later, so "rec/today\a.wav" becomes
// "a.wav". A name without either is returned whole, and an empty one stays empty.
std::string FileNameWithoutPath()
{
    char name[512];
    SOUND_RecorderFile.GetFileName(name, sizeof name);
    const std::string path = name;
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

T_InfoBoxText RecorderText()
{
    T_InfoBoxText t{{}, CIRCUIT_COLOR_BUTTON_FACE};
    switch (SOUND_GetRecorderState()) {
    case 0: t.Lines = {"Recorder: Turned OFF."}; break;
    case 1: {
        // The cast drops the fraction: 12.9 buffered seconds are shown as 12.
        t.Lines = {"Recorder: Pre-Trigger " + std::to_string(static_cast<long>(SOUND_GetRecorderBufferedSeconds())) + " s"};
        const std::string last = FileNameWithoutPath();
        if (!last.empty()) t.Lines.push_back("Previous written file:\n" + last);
        t.Colour = 0x7FFF7F;
        break;
    }
    case 2:
        t.Lines = {"Recorder: RECORDING: " +
                       std::to_string(SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES)) + " kByte",
                   FileNameWithoutPath()};
        t.Colour = 0xFFC080;
        break;
    case 3:
        t.Lines = {"Recorder: Post-trigger " + std::to_string(static_cast<long>(SOUND_RecorderPostTrigLeft)) + " s"};
        t.Colour = 0xFFFF00;
        break;
    case 4:
        t.Lines = {"Recorder: Not Writing"};
        t.Colour = 0xFF0000;
        break;
    case 5: t.Lines = {"Recorder: not enabled."}; break;
    default: t.Lines = {"Recorder: undefined state"}; break;
    }
    return t;
}

}  // namespace

// Builds exactly four lines (rate, flags, block size with sample counter, time), or a single one
// when the record is rejected. The name must not be null, because it goes straight into a
// std::string.
std::vector<std::string> CIRCUIT_NodeInfoLines(const char* name, const T_ChunkInfo& info)
{
    const std::string n = name;
    // A record whose size differs from this build's structure is refused before its other fields
    // are read.
    if (info.StructSize != sizeof(T_ChunkInfo)) return {n + ": Invalid chunk info"};
    std::vector<std::string> lines;
    lines.push_back(n + ": " + Format("###0.000", info.PrecSamplingRate) + " Samp/sec");
    std::string flags;
    // There are three outcomes: bit missing gives "SR:invalid", bit present together with 0x04
    // gives "SR:ok", and bit present alone prints nothing.
    if ((info.ValidityFlags & CHUNK_INFO_VALID_SAMPLE_RATE) == 0) flags += " SR:invalid";
    else if ((info.ValidityFlags & 0x04) != 0) flags += " SR:ok";
    if ((info.ValidityFlags & 0x10) != 0) flags += " TS:ok";
    if ((info.InfoFlags & CHUNK_INFO_PHASES_LOCKED) != 0) flags += " PhaseLk";
    if ((info.InfoFlags & CHUNK_INFO_IQ_SAMPLES) != 0) flags += " IQ";
    if (info.RadioFrequency != 0.0) flags += " RF=" + Format("###0.00", info.RadioFrequency) + " Hz";
    // Zero stands for nothing to report here, as for the radio frequency and the drift. The factor
    // turns seconds into milliseconds: 0.0125 is shown as 12.5 ms.
    if (info.GroupDelay != 0.0) flags += " GD=" + Format("##0.0", info.GroupDelay * 1000.0) + " ms";
    if (info.SampleRateDrift != 0.0) flags += " DR=" + Format("##0.000", info.SampleRateDrift) + " 1/s\u00b2";
    // Pushed even when no flag was set, which keeps the block and time lines at their places.
    lines.push_back(flags);
    std::string blocks = std::to_string(info.NrOfSamplePoints) + " S/blk, ";
    if (info.ChannelsPerSample > 1) blocks += std::to_string(info.ChannelsPerSample) + "ch, ";
    char counter[80];
    UTL_FormatValueWithUnit(counter, sizeof counter, 4, -2, static_cast<double>(info.TotalSampleCounter));
    lines.push_back(blocks + counter + "S");
    char time[64];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.s", static_cast<double>(info.UnixTime), time, sizeof time);
    std::string when = time;
    if ((info.ValidityFlags & CHUNK_INFO_VALID_DATE) == 0) when += ",inv";
    lines.push_back(when);
    return lines;
}

// An unknown slot, negative or above 26, yields one empty line instead of an empty list, so Lines
// has at least one entry for any slot.
T_InfoBoxText CIRCUIT_InfoBoxText(int slot)
{
    if (slot >= 0 && slot < kFirstBlackboxSlot) {
        // A local copy is taken first, so the four lines describe one reading although the sound
        // thread goes on publishing.
        const T_ChunkInfo info = SOUND_NodeChunkInfo[slot].Read();
        return {CIRCUIT_NodeInfoLines(SlotName(slot).c_str(), info), CIRCUIT_COLOR_BUTTON_FACE};
    }
    if (slot >= kFirstBlackboxSlot && slot < kRecorderSlot) return {BlackboxLines(slot), CIRCUIT_COLOR_BUTTON_FACE};
    if (slot == kRecorderSlot) return RecorderText();
    return {{""}, CIRCUIT_COLOR_BUTTON_FACE};
}
