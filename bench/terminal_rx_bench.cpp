// Speed of the terminal's receive output: the formatter of ring entries alone; a drain of 1000
// entries from the channel's ring into the receive window, against the yardstick of inserting
// the same text into the same kind of window as one block, and into the terminal's own receive
// window (the drain collects runs of one colour and inserts each at once, so it should stay
// within about twice the yardstick).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdlib>
#include <string>

#include "config/digimode_settings.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/terminal_rx.h"
#include "digimodes/ui/terminal_form.h"
#include "offscreen_bench_main.h"

namespace {

constexpr int kEntries = 1000;

// Text of words and line breaks, as a decoder delivers it.
std::string Received()
{
    const std::string words = "cq cq de telvoro pse k 73 ";
    std::string text;
    while (static_cast<int>(text.size()) < kEntries) {
        text += words;
        if (text.size() % 80 < words.size()) text += '\r';
    }
    text.resize(kEntries);
    return text;
}

void BM_RxFormatter1000Entries(benchmark::State& state)
{
    const std::string text = Received();
    t_DigM_Settings settings = DigiModeSettings[0];
    settings.UseSlashZero = 1;
    for (auto _ : state) {
        size_t shown = 0;
        for (char c : text) shown += TERM_RxShow(static_cast<unsigned char>(c), settings, 0.0).Text.size();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_RxFormatter1000Entries)->Unit(benchmark::kMicrosecond);

void BM_DrainRxRing1000Entries(benchmark::State& state)
{
    DIGIMODE_Init();
    const std::string text = Received();
    TTerminalForm form;
    form.InitForChannel(0);
    // The ring is filled with the timer paused: in use the sound thread's decoders write it,
    // not the drain, which is what is timed. Both benchmarks clear their window inside the timed
    // loop, which costs both alike.
    for (auto _ : state) {
        state.PauseTiming();
        for (char c : text) DIGIMODE_PutRxChar(0, static_cast<unsigned char>(c));
        state.ResumeTiming();
        form.RichEd_Receive->clear();
        form.DrainRxRing();
    }
    DIGIMODE_Exit();
}
BENCHMARK(BM_DrainRxRing1000Entries)->Unit(benchmark::kMicrosecond);

// The yardstick: the same text inserted as one block into a fresh receive window's kind.
void BM_InsertSameTextAsOneBlock(benchmark::State& state)
{
    QString text = QString::fromLatin1(Received().c_str());
    text.replace('\r', '\n');
    QTextEdit edit;
    edit.setReadOnly(true);
    edit.setAcceptRichText(false);
    for (auto _ : state) {
        edit.clear();
        QTextCursor cursor(edit.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        edit.setTextCursor(cursor);
    }
}
BENCHMARK(BM_InsertSameTextAsOneBlock)->Unit(benchmark::kMicrosecond);

// The same text as one block into the terminal's own receive window, in the state the drain
// benchmark finds it (its wrap mode and size decide how much the window lays out at once): what
// the drain costs beyond this is the drain's own.
void BM_InsertSameTextIntoTheReceiveWindow(benchmark::State& state)
{
    DIGIMODE_Init();
    QString text = QString::fromLatin1(Received().c_str());
    text.replace('\r', '\n');
    TTerminalForm form;
    form.InitForChannel(0);
    QTextEdit* edit = form.RichEd_Receive;
    for (auto _ : state) {
        edit->clear();
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        edit->setTextCursor(cursor);
    }
    DIGIMODE_Exit();
}
BENCHMARK(BM_InsertSameTextIntoTheReceiveWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QApplication>(argc, argv);
}
