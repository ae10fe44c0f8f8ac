// The terminal window offscreen: text typed into terminal 1 leaves through its channel's
// transmit blocks, which a worker thread (standing in for the sound thread) writes to a wave
// file; terminal 2's channel takes the file as receive blocks and its window shows the text.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/user_config.h"
#include "digimode_test_support.h"
#include "digimodes/terminal_requests.h"
#include "digimodes/ui/terminal_form.h"
#include "dsp/chunk_info.h"
#include "media/wave_file.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

std::atomic<int> g_ptt{0};

struct T_ModeCase {
    const char* name;
    int modulation;
    int codeset;
    double symbolRate;
    double shift;
    int dataBits;
    int stopBits;
    const char* text;
};

class TerminalFormTest : public DigimodeEngineTest {
  protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        savedFlags_ = UConfig.DigimodePreambleFlags;
        UConfig.DigimodePreambleFlags = 0;
        DIGIMODE_Hooks.GetInputSampleRate = [] { return kRate; };
        DIGIMODE_Hooks.SetPTT = [](int on) { g_ptt.store(on); };
        g_ptt.store(0);
    }
    void TearDown() override
    {
        for (auto& f : forms_) f.reset();
        for (std::string& c : TerminalPendingCommand) c.clear();
        UConfig.DigimodePreambleFlags = savedFlags_;
        DigimodeEngineTest::TearDown();
    }

    TTerminalForm* Open(int channel)
    {
        forms_[channel] = std::make_unique<TTerminalForm>();
        forms_[channel]->InitForChannel(channel);
        forms_[channel]->show();
        return forms_[channel].get();
    }

    static void Configure(const T_ModeCase& c)
    {
        for (int ch = 0; ch < 2; ++ch) {
            t_DigM_Settings& s = DigiModeSettings[ch];
            s.Active = 1;
            s.AutoSwitch2Rx = 0;
            s.AutoSwitch2Tx = 0;
            s.Modulation = c.modulation;
            s.CodesetNr = c.codeset;
            s.symbol_rate = c.symbolRate;
            s.fc_tx = s.fc_rx = 1500.0;
            s.f_shift = c.shift;
            s.AsyncStartBit = DIGIM_START_BIT_LOW;
            s.AsyncParityBit = DIGIM_PARITY_NONE;
            s.AsyncMsbFirst = 0;
            s.AsyncDataBits = c.dataBits;
            s.AsyncStopBit = c.stopBits;
            s.rev_keying = 0;
            s.use_afc = 1;
            s.afc_tune_range = 50.0;
            DIGIMODE_SetMode(ch, DIGIM_OPMODE_CHARACTERS);
        }
    }

    // Runs the "sound thread" for channel 0 into a wave file until the terminal has handed on
    // its whole text and the ring ran empty, plus tail seconds.
    static void TransmitToWave(TTerminalForm* tx, const std::string& path, double tailSeconds)
    {
        std::atomic<bool> done{false};
        // Block by block in step with the main thread, as at real time: the terminal refills the
        // ring (on the modulator's notice) before the next block is made.
        std::atomic<int> made{0};
        std::atomic<int> served{0};
        std::vector<float> samples;
        std::thread sound([&] {
            T_ChunkInfo chunk = LoopbackChunk(kRate, kBlock);
            std::vector<float> block(kBlock);
            int tail = -1;
            while (tail != 0) {
                std::fill(block.begin(), block.end(), 0.0f);
                DIGIMODE_GenerateTxBlock(0, block.data(), nullptr, &chunk);
                samples.insert(samples.end(), block.begin(), block.end());
                if (tail > 0) --tail;
                if (tail < 0 && done.load()) tail = static_cast<int>(tailSeconds * kRate / kBlock);
                if (samples.size() > kRate * 120) break;
                made.fetch_add(1);
                while (!done.load() && served.load() < made.load()) std::this_thread::yield();
            }
        });
        const auto length = static_cast<int32_t>(tx->RichEd_Transmit->toPlainText().size());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(tx->TxPosition() >= length && DIGIMODE_IsTxIdle(0)) && std::chrono::steady_clock::now() < until) {
            const int seen = made.load();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            served.store(seen);
        }
        done.store(true);
        sound.join();
        C_WaveIO out;
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = kRate;
        ci.ChannelsPerSample = 1;
        ci.NrOfSamplePoints = static_cast<int>(samples.size());
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
        ASSERT_EQ(out.OutOpen(path.c_str(), 2, 0, 0, 16, 1, &ci), 1) << out.GetLastErrorText();
        ASSERT_EQ(out.WriteSamples(samples.data(), &ci), static_cast<int>(samples.size()));
        out.CloseFile();
    }

    // Channel 1 reads the wave file as receive blocks; its terminal shows what it decoded.
    static void ReceiveWave(TTerminalForm* rx, const std::string& path)
    {
        C_WaveIO in;
        ASSERT_EQ(in.InOpen(path.c_str(), 2, nullptr, 0), 1) << in.GetLastErrorText();
        T_ChunkInfo chunk = LoopbackChunk(kRate, kBlock);
        std::vector<float> block(kBlock);
        int n;
        while ((n = in.ReadSamples(0, kBlock, block.data(), nullptr, nullptr)) > 0) {
            std::fill(block.begin() + n, block.end(), 0.0f);
            DIGIMODE_ProcessRxBlock(1, block.data(), nullptr, &chunk);
            chunk.UnixTime = static_cast<long double>(chunk.UnixTime) + kBlock / kRate;
            rx->DrainRxRing();
        }
    }

    static bool TriggerMenu(QWidget* form, const QString& menu, const QString& item)
    {
        for (QAction* top : form->findChild<QMenuBar*>()->actions()) {
            if (top->text() != menu || top->menu() == nullptr) continue;
            emit top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions()) {
                if (a->text() == item) {
                    a->trigger();
                    return true;
                }
            }
        }
        return false;
    }

    std::unique_ptr<TTerminalForm> forms_[4];
    test_support::TempDir dir_;

  private:
    int32_t savedFlags_ = 0;
};

TEST_F(TerminalFormTest, TypedTextReturnsThroughAWaveFile)
{
    const T_ModeCase kCases[] = {
        // The PSK receiver finds the symbol clock within the first character: a space goes first.
        {"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, " cq de telvoro 73"},
        {"RTTY 45.45", DIGIM_MOD_FSK, DIGIM_CODESET_BAUDOT, 45.45, 170.0, 5, DIGIM_STOP_BITS_ONE_AND_HALF,
         "RYRY TEST 123 DE TELVORO"},
    };
    for (const T_ModeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Configure(c);
        TTerminalForm* tx = Open(0);
        TTerminalForm* rx = Open(1);
        // The first tick sets each channel's mode for the sample rate; it must not come in the
        // middle of the transmission, where it would start the modulator afresh.
        tx->Timer1Timer();
        rx->Timer1Timer();
        QTest::keyClicks(tx->RichEd_Transmit, c.text);
        ASSERT_TRUE(TriggerMenu(tx, "&Mode", "&Transmit"));
        const std::string wave = dir_.file(std::string("loop.wav"));
        TransmitToWave(tx, wave, 1.5);
        EXPECT_EQ(tx->TxPosition(), static_cast<int32_t>(std::strlen(c.text)));
        ReceiveWave(rx, wave);
        const QString shown = rx->RichEd_Receive->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.text).trimmed())) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0xFE))) << shown.toStdString();
        forms_[0].reset();
        forms_[1].reset();
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_OFF);
        DIGIMODE_ClearTxBuffer(0);
    }
}

// What the feed has sent is red, what is still to go black; a backspace into sent text
// becomes a backspace character for the ring.
TEST_F(TerminalFormTest, SentPartTurnsRedAndBackspaceGoesOut)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* tx = Open(0);
    QTest::keyClicks(tx->RichEd_Transmit, "abc");
    tx->StartTransmitting();
    EXPECT_EQ(tx->TxPosition(), 3);
    QTextCursor c(tx->RichEd_Transmit->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
    QTest::keyClicks(tx->RichEd_Transmit, "d");
    c.setPosition(4);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::black));
    tx->RichEd_Transmit->moveCursor(QTextCursor::End);
    QTest::keyClick(tx->RichEd_Transmit, Qt::Key_Backspace);  // the unsent 'd'
    QTest::keyClick(tx->RichEd_Transmit, Qt::Key_Backspace);  // the sent 'c'
    EXPECT_EQ(tx->TxPosition(), 2);
    tx->FeedTxText();
    std::vector<int> ring;
    for (int ch; (ch = DIGIMODE_GetNextTxChar(0)) >= 0;) ring.push_back(ch);
    EXPECT_EQ(ring, (std::vector<int>{'a', 'b', 'c', 8}));
}

// A command tag makes its own terminal wait until its own channel is idle; another terminal
// with its own command is not held up by it and does not run it.
TEST_F(TerminalFormTest, EachTerminalKeepsItsOwnCommand)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* one = Open(0);
    TTerminalForm* two = Open(1);
    one->Timer1Timer();  // the first tick sets the channels' modes for their sample rate
    two->Timer1Timer();
    one->RichEd_Transmit->setPlainText("xy<!first>after");
    two->RichEd_Transmit->setPlainText("<!second>more");
    one->StartTransmitting();
    two->StartTransmitting();
    EXPECT_EQ(TerminalPendingCommand[0], "first");
    EXPECT_EQ(TerminalPendingCommand[1], "second");
    EXPECT_EQ(one->FeedTxText(), 0);  // text after a pending command waits
    // Channel 1's modulator runs until its ring is empty; channel 0 still has "xy" to send.
    T_ChunkInfo chunk = LoopbackChunk(kRate, kBlock);
    std::vector<float> block(kBlock);
    for (int i = 0; i < 100 && !DIGIMODE_IsTxIdle(1); ++i) DIGIMODE_GenerateTxBlock(1, block.data(), nullptr, &chunk);
    ASSERT_TRUE(DIGIMODE_IsTxIdle(1));
    EXPECT_FALSE(DIGIMODE_IsTxIdle(0));
    // Channel 1 is idle: its command runs and its text goes on; channel 0 still waits.
    two->Timer1Timer();
    EXPECT_EQ(TerminalPendingCommand[1], "");
    EXPECT_EQ(two->TxPosition(), 13);
    one->Timer1Timer();
    EXPECT_EQ(TerminalPendingCommand[0], "first");
    EXPECT_EQ(one->TxPosition(), 10);
}

TEST_F(TerminalFormTest, ClosingDuringTransmitReleasesThePtt)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* tx = Open(0);
    tx->RichEd_Transmit->setPlainText("some text");
    tx->MI_TxClick();
    T_ChunkInfo chunk = LoopbackChunk(kRate, kBlock);
    std::vector<float> block(kBlock);
    for (int i = 0; i < 10; ++i) DIGIMODE_GenerateTxBlock(0, block.data(), nullptr, &chunk);
    ASSERT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    tx->close();
    for (int i = 0; i < 10; ++i) DIGIMODE_GenerateTxBlock(0, block.data(), nullptr, &chunk);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_OFF);
    EXPECT_EQ(DigiModeVars[0].Params.RequestedRxTxMode, DIGIM_RXTX_OFF);
    EXPECT_EQ(g_ptt.load(), 0);
    EXPECT_EQ(DigiModeSettings[0].Active, 1);  // the close button keeps the channel active
}

TEST_F(TerminalFormTest, StateDisplayAndPanelClicks)
{
    TTerminalForm* t = Open(0);
    DigiModeVars[0].Modem.TxState = 9;
    t->Timer1Timer();
    EXPECT_EQ(t->Lab_RxTxInfo1->text(), "9?");
    t->Pnl_RxTxOffClick();
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_RECEIVE);
}

TEST_F(TerminalFormTest, RawBitFileDecodesAndEscapeAborts)
{
    DigiModeSettings[0].CodesetNr = DIGIM_CODESET_ASCII8;
    DigiModeSettings[0].AsyncStartBit = DIGIM_START_BIT_LOW;
    DigiModeSettings[0].AsyncDataBits = 8;
    DigiModeSettings[0].AsyncStopBit = DIGIM_STOP_BITS_ONE;
    DigiModeSettings[0].AsyncParityBit = DIGIM_PARITY_NONE;
    DigiModeSettings[0].AsyncMsbFirst = 0;
    DigiModeSettings[0].Modulation = DIGIM_MOD_FSK;
    DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
    TTerminalForm* t = Open(0);
    // "Hi": start bit 0, eight data bits LSB first, stop bit 1, with idle ones around.
    auto bits = [](unsigned char c) {
        std::string s = "0";
        for (int i = 0; i < 8; ++i) s += ((c >> i) & 1) != 0 ? '1' : '0';
        return s + "1";
    };
    const std::string path = dir_.file("bits.txt");
    std::ofstream(path) << "1111(idle)" << bits('H') << "\n" << bits('i') << "1111";
    t->DecodeRawBitFile(QString::fromStdString(path));
    EXPECT_TRUE(t->Chk_RxWindowPaused->isChecked());
    for (int i = 0; i < 200 && t->IsDecodingRawBits(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(t->RichEd_Receive->toPlainText().contains("Hi")) << t->RichEd_Receive->toPlainText().toStdString();
    EXPECT_TRUE(t->RichEd_Receive->toPlainText().contains("(File analysis finished)"));

    std::ofstream(path) << std::string(4 * 1024 * 1024, '1');
    t->DecodeRawBitFile(QString::fromStdString(path));
    QTest::keyClick(t, Qt::Key_Escape);
    for (int i = 0; i < 2000 && t->IsDecodingRawBits(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(t->RichEd_Receive->toPlainText().contains("(Aborted by User)"));
    EXPECT_EQ(DigiModeVars[0].RawFileDecoding.load(), 0);

    t->DecodeRawBitFile(QString::fromStdString(dir_.file("missing.txt")));
    EXPECT_TRUE(t->RichEd_Receive->toPlainText().contains("(File error)"));
}

TEST_F(TerminalFormTest, ReceiveWindowRulesAndLog)
{
    TTerminalForm* t = Open(0);
    DigiModeSettings[0].UseSlashZero = 1;
    const std::string log = dir_.file("term.txt");
    ASSERT_TRUE(t->StartLogging(log));
    for (int c : {int{'a'}, int{'0'}, 7, 13, 'b' | 0x2000, 2302, 2286, int{'c'}, 8, int{'d'}}) t->ShowRxChar(c);
    EXPECT_EQ(t->RichEd_Receive->toPlainText(), "cd");  // a backspace on one character does nothing
    t->ShowRxChar(8);
    EXPECT_EQ(t->RichEd_Receive->toPlainText(), "c");
    t->StopLogging();
    std::ifstream in(log, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, "a\xD8{7}\r\nbcd");
    t->RichEd_Receive->clear();
    t->ShowRxString(std::string(32010, 'x').c_str());
    EXPECT_EQ(t->RichEd_Receive->toPlainText().size(), 30000);
    for (int i = 0; i < 10; ++i) t->ShowRxChar('y');
    EXPECT_EQ(t->RichEd_Receive->toPlainText().size(), 30010);
}

}  // namespace
