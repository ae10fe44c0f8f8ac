// The spectrum feed of the analysers: the current spectra, immutable line snapshots with
// sequence numbers, and the pull steps of consumers that must see every line.
#include "dsp/spectrum_feed.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

T_SPECTRUM* CurrentSpectra[SPECFEED_SLOTS] = {};

namespace {

struct T_AnalyserFeed {
    std::mutex Lock;  // guards Newest and Spare
    std::shared_ptr<T_SpectrumLine> Newest;
    // The line before the newest, once no reader holds it: its records are refilled by the next
    // publication instead of being allocated again.
    std::shared_ptr<T_SpectrumLine> Spare;
    std::atomic<uint64_t> Sequence{0};
    std::atomic<double> NewestTime{0.0};
};

T_AnalyserFeed& Feed(int analyser)
{
    static T_AnalyserFeed feeds[SPECFEED_ANALYSERS];
    return feeds[analyser];
}

struct T_Consumer {
    SPECFEED_ConsumerStep Step;
    int Order;
};

std::vector<T_Consumer>& Consumers()
{
    static std::vector<T_Consumer> consumers;
    return consumers;
}

bool ValidAnalyser(int analyser)
{
    return analyser >= 0 && analyser < SPECFEED_ANALYSERS;
}

// The spectra copied into the line's records (reused where type and size fit).
void FillLine(T_SpectrumLine& line, T_SPECTRUM* const* spectra, int count)
{
    int kept = 0;
    for (int i = 0; i < count && i < SPECFEED_CHANNELS; ++i) {
        if (spectra == nullptr || !IsValidSpectrum(spectra[i])) continue;
        if (line.Spectra[kept] == nullptr) line.Spectra[kept] = NewDefaultSpectrum();
        if (line.Spectra[kept] != nullptr && CopySpectrum(spectra[i], &line.Spectra[kept])) ++kept;
    }
    for (int i = kept; i < SPECFEED_CHANNELS; ++i) DeleteSpectrum(&line.Spectra[i]);
    line.Count = kept;
    line.UnixTime = kept > 0 ? line.Spectra[0]->dblUnixTime : 0.0;
}

}  // namespace

T_SpectrumLine::~T_SpectrumLine()
{
    for (T_SPECTRUM*& spectrum : Spectra) DeleteSpectrum(&spectrum);
}

int SPECFEED_Slot(int analyser, int channel)
{
    if (!ValidAnalyser(analyser) || channel < 0 || channel >= SPECFEED_CHANNELS) return -1;
    return channel + SPECFEED_CHANNELS * analyser;
}

uint64_t SPECFEED_Publish(int analyser, T_SPECTRUM* const* spectra, int count)
{
    if (!ValidAnalyser(analyser)) return 0;
    T_AnalyserFeed& feed = Feed(analyser);
    std::shared_ptr<T_SpectrumLine> line;
    {
        std::lock_guard<std::mutex> guard(feed.Lock);
        line = std::move(feed.Spare);
    }
    if (line == nullptr) line = std::make_shared<T_SpectrumLine>();
    FillLine(*line, spectra, count);
    const uint64_t sequence = feed.Sequence.load() + 1;
    line->Sequence = sequence;
    {
        std::lock_guard<std::mutex> guard(feed.Lock);
        std::shared_ptr<T_SpectrumLine> previous = std::exchange(feed.Newest, std::move(line));
        // Readers copy the pointer only under the lock: one holder left means nobody reads it.
        if (previous != nullptr && previous.use_count() == 1) feed.Spare = std::move(previous);
        feed.NewestTime.store(feed.Newest->UnixTime);
        feed.Sequence.store(sequence);
    }
    // A step may register or remove consumers: walk a copy.
    const std::vector<T_Consumer> consumers = Consumers();
    for (const T_Consumer& c : consumers) c.Step(analyser);
    return sequence;
}

uint64_t SPECFEED_Sequence(int analyser)
{
    return ValidAnalyser(analyser) ? Feed(analyser).Sequence.load() : 0;
}

double SPECFEED_NewestTime(int analyser)
{
    return ValidAnalyser(analyser) ? Feed(analyser).NewestTime.load() : 0.0;
}

bool SPECFEED_Pull(T_SpectrumFeedReader* reader, std::shared_ptr<const T_SpectrumLine>* line)
{
    if (reader == nullptr || !ValidAnalyser(reader->Analyser)) return false;
    T_AnalyserFeed& feed = Feed(reader->Analyser);
    std::shared_ptr<const T_SpectrumLine> newest;
    {
        std::lock_guard<std::mutex> guard(feed.Lock);
        newest = feed.Newest;
    }
    if (newest == nullptr || newest->Sequence <= reader->LastSequence) return false;
    reader->Gaps += newest->Sequence - reader->LastSequence - 1;
    reader->LastSequence = newest->Sequence;
    if (line != nullptr) *line = std::move(newest);
    return true;
}

bool SPECFEED_Take(T_SpectrumFeedReader* reader)
{
    if (reader == nullptr || !ValidAnalyser(reader->Analyser)) return false;
    const uint64_t sequence = Feed(reader->Analyser).Sequence.load();
    if (sequence <= reader->LastSequence) return false;
    reader->Gaps += sequence - reader->LastSequence - 1;
    reader->LastSequence = sequence;
    return true;
}

void SPECFEED_AddConsumer(SPECFEED_ConsumerStep step, int order)
{
    if (step == nullptr) return;
    SPECFEED_RemoveConsumer(step);
    std::vector<T_Consumer>& consumers = Consumers();
    const auto at = std::upper_bound(consumers.begin(), consumers.end(), order,
                                     [](int o, const T_Consumer& c) { return o < c.Order; });
    consumers.insert(at, T_Consumer{step, order});
}

void SPECFEED_RemoveConsumer(SPECFEED_ConsumerStep step)
{
    std::vector<T_Consumer>& consumers = Consumers();
    consumers.erase(std::remove_if(consumers.begin(), consumers.end(),
                                   [step](const T_Consumer& c) { return c.Step == step; }),
                    consumers.end());
}

void SPECFEED_Clear()
{
    for (int a = 0; a < SPECFEED_ANALYSERS; ++a) {
        T_AnalyserFeed& feed = Feed(a);
        std::lock_guard<std::mutex> guard(feed.Lock);
        feed.Newest.reset();
        feed.Spare.reset();
        feed.NewestTime.store(0.0);
    }
    for (T_SPECTRUM*& spectrum : CurrentSpectra) DeleteSpectrum(&spectrum);
}
