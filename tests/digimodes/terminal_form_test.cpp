// The terminal window offscreen: text typed into terminal 1 leaves through its channel's
// transmit blocks, which a worker thread (standing in for the sound thread) writes to a wave
// file; terminal 2's channel takes the file as receive blocks and its window shows the text.
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/context_help.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "digimode_test_support.h"
#include "digimodes/terminal_requests.h"
#include "digimodes/ui/terminal_dialog.h"
#include "digimodes/ui/terminal_form.h"
#include "digimodes/ui/terminal_squelch_panel.h"
#include "display/display_layout.h"
#include "dsp/chunk_info.h"
#include "dsp/time_base.h"
#include "engine/circuit_node_lists.h"
#include "engine/circuit_nodes.h"
#include "media/wave_file.h"
#include "modem_test_support.h"
#include "platform/process_spawn.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "util/date_time.h"
#include "util/help_launcher.h"
#include "util/image_files.h"

namespace terminal_form_test {

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

// The programs that decode our transmissions as a second opinion.
enum class E_Peer { None, MinimodemRtty, Minimodem300, MultimonDtmf, MultimonCw };

struct T_ModeCase {
    const char* name;
    int modulation;
    int codeset;
    double symbolRate;
    double shift;
    int dataBits;
    int stopBits;
    const char* text;
    double centre = 1500.0;
    E_Peer peer = E_Peer::None;
    const char* peerText = nullptr;  // what the peer must find (default: the text)
    // The channels have no decoder of on-air Morse: the wave of a CW row is checked by the peer.
    bool receivable = true;
};

// Whether a program is on the PATH (the peers are optional on a developer's machine).
bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// What the peer decoded from our wave file; nullopt when the peer is not installed.
std::optional<std::string> PeerDecode(E_Peer peer, const std::string& wave, const test_support::TempDir& dir)
{
    switch (peer) {
    case E_Peer::None: return std::nullopt;
    case E_Peer::MinimodemRtty:
    case E_Peer::Minimodem300:
        if (!OnPath("minimodem")) return std::nullopt;
        return modem_test::RunTool({"minimodem", "--rx", peer == E_Peer::MinimodemRtty ? "rtty" : "300", "-f", wave})
            .output;
    case E_Peer::MultimonDtmf:
    case E_Peer::MultimonCw: {
        if (!OnPath("multimon-ng") || !OnPath("sox")) return std::nullopt;
        // multimon-ng reads raw 16-bit samples at 22050 per second.
        const std::string raw = dir.file("peer.raw");
        if (modem_test::RunTool({"sox", wave, "-r", "22050", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw})
                .exitCode != 0)
            return std::string("(sox failed)");
        const std::string output =
            modem_test::RunTool({"multimon-ng", "-q", "-t", "raw", "-a", peer == E_Peer::MultimonDtmf ? "DTMF" : "MORSE_CW", raw})
                .output;
        std::string text;
        if (peer == E_Peer::MultimonDtmf) {
            for (const std::string& line : test_support::SplitLines(output))
                if (line.rfind("DTMF: ", 0) == 0 && line.size() > 6) text.push_back(line[6]);
        } else {
            for (char c : output)
                if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ') text.push_back(c);
        }
        return text;
    }
    }
    return std::nullopt;
}

class TerminalFormTest : public DigimodeEngineTest {
  protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        savedFlags_ = UConfig.DigimodePreambleFlags;
        UConfig.DigimodePreambleFlags = 0;
        DIGIMODE_Hooks.GetInputSampleRate = [] { return kRate; };
        SERIAL_PttState.store(0);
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
            s.fc_tx = s.fc_rx = c.centre;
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

    // The item with the caption anywhere in the menu or its submenus, each opened on the way
    // as the user opens it; null when there is none.
    static QAction* OpenToItem(QMenu* menu, const QString& item)
    {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->text() == item) return a;
            if (a->menu() != nullptr)
                if (QAction* found = OpenToItem(a->menu(), item)) return found;
        }
        return nullptr;
    }
    static QMenu* TopMenu(QWidget* form, const QString& menu)
    {
        for (QAction* top : form->findChild<QMenuBar*>()->actions())
            if (top->text() == menu && top->menu() != nullptr) return top->menu();
        return nullptr;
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
        {"QPSK31", DIGIM_MOD_QPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, " cq de telvoro 73"},
        {"RTTY 45.45", DIGIM_MOD_FSK, DIGIM_CODESET_BAUDOT, 45.45, 170.0, 5, DIGIM_STOP_BITS_ONE_AND_HALF,
         "RYRY TEST 123 DE TELVORO", 1500.0, E_Peer::MinimodemRtty},
        {"ASCII 300", DIGIM_MOD_FSK, DIGIM_CODESET_ASCII8, 300.0, 200.0, 8, DIGIM_STOP_BITS_ONE,
         "the quick brown fox 0123456789", 1170.0, E_Peer::Minimodem300},
        // multimon-ng learns the speed from the first characters.
        {"CW", DIGIM_MOD_ASK, DIGIM_CODESET_MORSE, 20.0, 0.0, 8, 1, "CQ CQ DE TELVORO 73", 800.0, E_Peer::MultimonCw,
         "DE TELVORO 73", false},
        {"DTMF", DIGIM_MOD_PARALLEL_MT, DIGIM_CODESET_DTMF, 10.0, 0.0, 8, 1, "123A456B789C*0#D", 1500.0,
         E_Peer::MultimonDtmf},
        {"MSK31", DIGIM_MOD_MSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, " cq de telvoro 73"},
    };
    for (const T_ModeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Configure(c);
        TTerminalForm* tx = Open(0);
        TTerminalForm* rx = Open(1);
        // The first tick sets each channel's mode for the sample rate; it must not come in the
        // middle of the transmission, where it would start the modulator afresh.
        // One DTMF modem serves all channels, set up for the channel whose mode was set last:
        // the transmitting one first, the receiving one after the transmission.
        rx->Timer1Timer();
        tx->Timer1Timer();
        QTest::keyClicks(tx->RichEd_Transmit, c.text);
        ASSERT_TRUE(TriggerMenu(tx, "&Mode", "&Transmit"));
        const std::string wave = dir_.file(std::string("loop.wav"));
        TransmitToWave(tx, wave, 1.5);
        EXPECT_EQ(tx->TxPosition(), static_cast<int32_t>(std::strlen(c.text)));
        const std::string expected = QString::fromLatin1(c.text).trimmed().toStdString();
        if (const std::optional<std::string> peer = PeerDecode(c.peer, wave, dir_)) {
            EXPECT_NE(peer->find(c.peerText != nullptr ? c.peerText : expected), std::string::npos) << *peer;
        }
        if (!c.receivable) {
            forms_[0].reset();
            forms_[1].reset();
            DIGIMODE_SetRxTx(0, DIGIM_RXTX_OFF);
            continue;
        }
        if (c.codeset == DIGIM_CODESET_DTMF) DIGIMODE_SetMode(1, DIGIM_OPMODE_CHARACTERS);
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

// minimodem's RTTY into the receiving terminal: the text with its figures, and no trace of the
// letters/figures shifts.
TEST_F(TerminalFormTest, MinimodemRttyShowsInTheTerminal)
{
    if (!OnPath("minimodem")) GTEST_SKIP() << "minimodem is not installed";
    Configure({"RTTY 45.45", DIGIM_MOD_FSK, DIGIM_CODESET_BAUDOT, 45.45, 170.0, 5, DIGIM_STOP_BITS_ONE_AND_HALF, ""});
    TTerminalForm* rx = Open(1);
    rx->Timer1Timer();
    // minimodem unshifts on a space after figures, which the Baudot decoder does not: figures last.
    const std::string text = "RYRY DE TELVORO 599";
    test_support::WriteFile(dir_.file("text.txt"), text + "\n");
    const std::string wave = dir_.file("theirs.wav");
    ASSERT_EQ(modem_test::RunTool({"minimodem", "--tx", "rtty", "-R", "48000", "-f", wave}, dir_.file("text.txt")).exitCode, 0);
    ReceiveWave(rx, wave);
    const QString shown = rx->RichEd_Receive->toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromStdString(text.substr(1)))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar(0xFE))) << shown.toStdString();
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

// The Settings menu names the channel's signal source and input type, and its items set them;
// the circuit item shows window 5.
TEST_F(TerminalFormTest, SettingsMenuSetsSignalSourceAndInputType)
{
    TTerminalForm* t = Open(0);
    QMenu* settings = TopMenu(t, "&Settings");
    ASSERT_NE(settings, nullptr);
    DigiModeSettings[0].DemodSource1 = NODE_L1;
    DigiModeSettings[0].ComplexInput = 0;
    emit settings->aboutToShow();
    EXPECT_EQ(t->MI_SignalSource->text(), QString("Signal Source (\"I\"): ") + CIRCUIT_GetNodeName(NODE_L1));
    EXPECT_EQ(t->MI_InputType->text(), "Input type : REAL");
    const std::pair<const char*, T_CircuitNode> sources[] = {
        {"L1 (left input from soundcard or ADC)", NODE_L1},      {"R1 (right input from soundcard or ADC)", NODE_R1},
        {"L2 (left channel, after 1st DSP blackbox)", NODE_L2},  {"R2 (right channel, after 1st DSP blackbox)", NODE_R2},
        {"L3 (after left mixer / multiplier)", NODE_L3},         {"R3 (after right mixer / multiplier)", NODE_R3},
        {"L4 (after left filter)", NODE_L4},                     {"R4 (after right filter)", NODE_R4},
        {"L5 ( left output to soundcard or DAC)", NODE_L5},      {"R5 ( right output to soundcard or DAC)", NODE_R5},
    };
    for (const auto& [caption, node] : sources) {
        QAction* item = OpenToItem(settings, caption);
        ASSERT_NE(item, nullptr) << caption;
        item->trigger();
        EXPECT_EQ(DigiModeSettings[0].DemodSource1, node) << caption;
    }
    OpenToItem(settings, "Complex ( with I/Q processing for SDRs )")->trigger();
    EXPECT_EQ(DigiModeSettings[0].ComplexInput, 1);
    emit settings->aboutToShow();
    EXPECT_EQ(t->MI_InputType->text(), "Input type : Complex (I/Q)");
    EXPECT_EQ(t->MI_SignalSource->text(), QString("Signal Source (\"I\"): ") + CIRCUIT_GetNodeName(NODE_R5));
    OpenToItem(settings, "Real (single channel, only positive frequencies)")->trigger();
    EXPECT_EQ(DigiModeSettings[0].ComplexInput, 0);
    bool shown = false;
    T_ChildFormHooks circuit;
    circuit.Exists = [] { return true; };
    circuit.Show = [&] { shown = true; };
    const T_ChildFormHooks saved = APP_ChildFormHooks(CHILD_CIRCUIT);
    APP_SetChildFormHooks(CHILD_CIRCUIT, circuit);
    OpenToItem(settings, "Show these sources in the circuit diagram")->trigger();
    APP_SetChildFormHooks(CHILD_CIRCUIT, saved);
    EXPECT_TRUE(shown);
}

// A right click on the tuning scope opens its pop-up with the channel's scope settings checked
// (touch tones show the automatic display for any stored mode but U(t)); its items set them.
TEST_F(TerminalFormTest, TuningScopePopupShowsAndSetsTheScopeSettings)
{
    TTerminalForm* t = Open(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
    t_DigM_Settings& s = DigiModeSettings[0];
    s.CodesetNr = DIGIM_CODESET_DTMF;
    s.ScopeMode = DIGIM_SCOPE_XY;
    s.ScopeVertOpt = 0;
    s.ScopeHorzOpt = DIGIM_SCOPE_HORZ_SLOW_FADE;
    DigiModeVars[0].Modem.ScopeStopped = 0;
    QTest::mouseClick(t->Img_TuningScope, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->Pop_TuningScope->isVisible(); }));
    for (int m = 0; m < 5; ++m) EXPECT_EQ(t->MI_ScopeModes[m]->isChecked(), m == 4) << m;
    EXPECT_FALSE(t->MI_ScopeCommonArea->isChecked());
    EXPECT_TRUE(t->MI_SlowFadeScope->isChecked());
    EXPECT_FALSE(t->MI_ScopeStopped2->isChecked());
    t->Pop_TuningScope->close();

    s.CodesetNr = DIGIM_CODESET_VARICODE;
    for (int m = 0; m < 5; ++m) {
        t->MI_ScopeModes[m]->trigger();
        EXPECT_EQ(s.ScopeMode, m + 1);
    }
    t->MI_ScopeCommonArea->trigger();
    EXPECT_EQ(s.ScopeVertOpt, DIGIM_SCOPE_VERT_COMMON_AREA);
    t->MI_SlowFadeScope->trigger();
    EXPECT_EQ(s.ScopeHorzOpt, 0);
    t->MI_ScopeStopped2->trigger();
    EXPECT_EQ(DigiModeVars[0].Modem.ScopeStopped, 1);
    emit t->Pop_TuningScope->aboutToShow();
    EXPECT_TRUE(t->MI_ScopeModes[4]->isChecked());
    EXPECT_TRUE(t->MI_ScopeCommonArea->isChecked());
    EXPECT_TRUE(t->MI_ScopeStopped2->isChecked());
    // The "Tuning scope" menu shows the same stopped flag, and its item starts the scope again.
    QAction* item = OpenToItem(TopMenu(t, "&Tuning scope"), "Stopped");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_EQ(DigiModeVars[0].Modem.ScopeStopped, 0);
}

// "Debugging Info #1" tells the channel's rates and, for PSK, how its detector decimates.
TEST_F(TerminalFormTest, DebuggingInfoTellsTheRates)
{
    struct Row {
        T_ModeCase mode;
        const char* expected;
    };
    const Row rows[] = {
        {{"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""}, "\r\nPSK symbol rate: 31.25\r\nPSK decimation ratio: "},
        {{"RTTY", DIGIM_MOD_FSK, DIGIM_CODESET_BAUDOT, 45.45, 170.0, 5, 1, ""}, "\r\nPSK detector not initialized"},
    };
    for (const Row& r : rows) {
        Configure(r.mode);
        TTerminalForm* t = Open(0);
        QString shown;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        ASSERT_TRUE(TriggerMenu(t, "&Help", "Debugging Info #1"));
        EXPECT_TRUE(shown.startsWith("Internal input sample rate: 48000.0\r\nInternal output sample rate: ")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(r.expected)) << shown.toStdString();
        EXPECT_EQ(shown, t->DebugInfoText());
    }
}

// The help items open their pages: the terminal's index and the tuning scope's part.
TEST_F(TerminalFormTest, HelpItemsOpenTheirPages)
{
    TTerminalForm* t = Open(0);
    const std::string folder = dir_.file("help");
    std::filesystem::create_directories(folder);
    HELP_Init(nullptr, folder.c_str(), folder.c_str(), HELP_ContextTable, 1);
    std::strcpy(HELP_BrowserCommand, "true");
    HELP_LastCommandLine[0] = '\0';
    ASSERT_TRUE(TriggerMenu(t, "&Help", "&Index"));
    EXPECT_NE(std::string(HELP_LastCommandLine).find("digiterm.htm\""), std::string::npos) << HELP_LastCommandLine;
    HELP_LastCommandLine[0] = '\0';
    OpenToItem(t->Pop_TuningScope, "Help")->trigger();
    EXPECT_NE(std::string(HELP_LastCommandLine).find("digiterm.htm#tuning"), std::string::npos) << HELP_LastCommandLine;
    PLAT_WaitForAllDetachedPrograms();
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
    HELP_BrowserCommand[0] = '\0';
    HELP_LastCommandLine[0] = '\0';
}

// Closing a terminal (by its close button or its menu) asks the main window to redraw its
// frequency scale, where the channel's tuning was marked.
TEST_F(TerminalFormTest, ClosingAsksForTheFrequencyScale)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* form = Open(0);
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 0;
    form->close();
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE], 1);
    form = Open(0);
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 0;
    ASSERT_TRUE(TriggerMenu(form, "&File", "&Close Terminal"));
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE], 1);
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 0;
}

TEST_F(TerminalFormTest, ClosingDuringTransmitReleasesThePtt)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* tx = Open(0);
    tx->RichEd_Transmit->setPlainText("some text");
    ASSERT_TRUE(TriggerMenu(tx, "&Mode", "&Transmit"));
    T_ChunkInfo chunk = LoopbackChunk(kRate, kBlock);
    std::vector<float> block(kBlock);
    for (int i = 0; i < 10; ++i) DIGIMODE_GenerateTxBlock(0, block.data(), nullptr, &chunk);
    ASSERT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    tx->close();
    for (int i = 0; i < 10; ++i) DIGIMODE_GenerateTxBlock(0, block.data(), nullptr, &chunk);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_OFF);
    EXPECT_EQ(DigiModeVars[0].Params.RequestedRxTxMode, DIGIM_RXTX_OFF);
    EXPECT_EQ(SERIAL_PttState.load(), 0);
    EXPECT_EQ(DigiModeSettings[0].Active, 1);  // the close button keeps the channel active
}

// The Mode menu and the RX/TX panel as the user works them: opening the terminal receives, the
// test tone transmits, "Receive" asks the engine to switch back at the next tick, a click on the
// panel in receive transmits, the first click during the transmission ends the text and the
// second returns to receive; "Stop" switches the channel off, and the beacon item toggles.
TEST_F(TerminalFormTest, ModeMenuAndPanelSwitchTheChannel)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    DigiModeSettings[0].Active = 0;
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_OFF);
    TTerminalForm* t = Open(0);
    t->Timer1->stop();  // the ticks come from the test
    t->Timer1Timer();   // the first tick takes the input's sample rate and applies the settings
    const t_DigM_Vars& v = DigiModeVars[0];
    EXPECT_EQ(DigiModeSettings[0].Active, 1);
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_RECEIVE);

    ASSERT_TRUE(TriggerMenu(t, "&Mode", "Send &unmodulated test tone at TX frequency"));
    EXPECT_EQ(v.TestTone.load(), 1);
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    ASSERT_TRUE(TriggerMenu(t, "&Mode", "&Receive"));
    EXPECT_EQ(v.TestTone.load(), 0);
    EXPECT_EQ(v.Params.RequestedRxTxMode, DIGIM_RXTX_RECEIVE);
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    t->Timer1Timer();
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_RECEIVE);
    EXPECT_EQ(t->Lab_RxTxInfo1->text(), "RX");

    QTest::mouseClick(t->Lab_RxTxInfo1, Qt::LeftButton);
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(v.Modem.TxState, DIGIM_TXSTATE_START);
    QTest::mouseClick(t->Pnl_RxTxOff, Qt::LeftButton);
    EXPECT_EQ(v.Modem.TxState, DIGIM_TXSTATE_END);
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    QTest::mouseClick(t->Pnl_RxTxOff, Qt::LeftButton);
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_RECEIVE);

    ASSERT_TRUE(TriggerMenu(t, "&Mode", "&Stop"));
    EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_OFF);
    EXPECT_EQ(DigiModeSettings[0].Active, 0);
    EXPECT_EQ(v.Modem.TxState, DIGIM_TXSTATE_OFF);
    t->Timer1Timer();
    EXPECT_EQ(t->Lab_RxTxInfo1->text(), "Off");

    const QString beacon = "Beacon Mode (endless repeat text in TX window)";
    ASSERT_TRUE(TriggerMenu(t, "&Mode", beacon));
    EXPECT_EQ(DigiModeSettings[0].BeaconMode, 1);
    EXPECT_TRUE(OpenToItem(TopMenu(t, "&Mode"), beacon)->isChecked());
    ASSERT_TRUE(TriggerMenu(t, "&Mode", beacon));
    EXPECT_EQ(DigiModeSettings[0].BeaconMode, 0);
    EXPECT_FALSE(OpenToItem(TopMenu(t, "&Mode"), beacon)->isChecked());
}

// The frequency buttons and edits, the AFC box, a click into the squelch panel and a double
// click on a frequency edit, each as the user does it.
TEST_F(TerminalFormTest, FrequencyControlsAfcAndSquelchTakeTheUsersInput)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    DigiModeSettings[0].fc_stepwidth = 10.0;
    TTerminalForm* t = Open(0);
    t->Timer1->stop();
    t->Timer1Timer();
    const t_DigM_Settings& s = DigiModeSettings[0];
    QTest::mouseClick(t->findChild<QPushButton*>("Btn_FreqRxUp"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.fc_rx, 1510.0);
    EXPECT_DOUBLE_EQ(DIGIMODE_GetDecoderFrequency(0), 1510.0);
    EXPECT_EQ(t->Ed_Fcenter_RX->text(), "1510.00");
    QTest::mouseClick(t->findChild<QPushButton*>("Btn_FreqTxDown"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.fc_tx, 1490.0);
    EXPECT_DOUBLE_EQ(DigiModeVars[0].Params.TxFrequency, 1490.0);

    t->Ed_Fcenter_TX->selectAll();
    QTest::keyClicks(t->Ed_Fcenter_TX, "1234.5");
    EXPECT_DOUBLE_EQ(s.fc_tx, 1234.5);
    EXPECT_DOUBLE_EQ(DigiModeVars[0].Params.TxFrequency, 1234.5);
    t->Ed_Fcenter_RX->selectAll();
    QTest::keyClicks(t->Ed_Fcenter_RX, "1600");
    EXPECT_DOUBLE_EQ(s.fc_rx, 1600.0);
    EXPECT_DOUBLE_EQ(DIGIMODE_GetDecoderFrequency(0), 1600.0);
    // What the user typed stays in the edit for ten slow periods while the AFC moves on.
    t->SetModemRxFrequency(1650.0);
    for (int i = 0; i < 54; ++i) t->Timer1Timer();
    EXPECT_EQ(t->Ed_Fcenter_RX->text(), "1600");
    for (int i = 0; i < 18; ++i) t->Timer1Timer();
    EXPECT_EQ(t->Ed_Fcenter_RX->text(), "1650.00");

    ASSERT_EQ(s.use_afc, 1);
    QTest::mouseClick(t->Chk_AFC, Qt::LeftButton, Qt::NoModifier, QPoint(6, t->Chk_AFC->height() / 2));
    EXPECT_EQ(s.use_afc, 0);

    const int h = t->Pnl_Squelch->height() - 8;
    ASSERT_GT(h, 10);
    const int y = 4 + h / 2;
    QTest::mouseClick(t->Pnl_Squelch, Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
    const int expected = 100 - (y - 4) * 100 / h;
    EXPECT_EQ(s.squelch_thrsh, expected);
    QTest::mouseClick(t->Pnl_Squelch, Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));  // the top edge
    EXPECT_EQ(s.squelch_thrsh, expected);
    t->Timer1Timer();
    EXPECT_EQ(t->Pnl_Squelch->toolTip(), QString("RX squelch: %1%").arg(expected));

    int page = -1;
    test_support::WhenModal<QDialog>([&page](QDialog* d) {
        if (auto* dialog = dynamic_cast<TTerminalDialog*>(d)) page = dialog->PageControl->currentIndex();
        d->reject();
    });
    QTest::mouseDClick(t->Ed_Fcenter_TX, Qt::LeftButton);
    EXPECT_EQ(page, 0);  // "Basic"
}

// F1 on each group opens its page; the receive group cannot be dragged out of sight; a terminal
// shown again comes back at its stored place.
TEST_F(TerminalFormTest, GroupsNameTheirHelpReceiveKeepsItsHeightAndThePlaceIsRestored)
{
    TTerminalForm* t = Open(0);
    EXPECT_EQ(APPUI_HelpContextOf(t->Ed_Fcenter_RX), 1310);
    EXPECT_EQ(APPUI_HelpContextOf(t->RichEd_Transmit), 1320);
    EXPECT_EQ(APPUI_HelpContextOf(t->RichEd_Receive), 1330);

    auto* splitter = t->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    QWidget* handle = splitter->handle(1);
    const QPoint middle = handle->rect().center();
    const QPoint far(middle.x(), middle.y() - 3000);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(middle), QPointF(handle->mapToGlobal(middle)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(far), QPointF(handle->mapToGlobal(far)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(far), QPointF(handle->mapToGlobal(far)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    EXPECT_GE(splitter->sizes()[0], 32);
    EXPECT_GE(t->Grp_Receive->visibleRegion().boundingRect().height(), 32);

    const QRect before = t->geometry();
    t->close();
    t->show();
    EXPECT_EQ(t->geometry().topLeft(), before.topLeft());  // closing and showing moves nothing
    t->close();
    UConfig.TerminalForm[0].Position.Left = 140;
    UConfig.TerminalForm[0].Position.Top = 90;
    t->show();
    EXPECT_EQ(t->geometry().left(), 140);
    EXPECT_EQ(t->geometry().top(), 90);
}

// "Clear TX buffer" empties the channel's ring but keeps what was sent marked as sent: the
// transmit position stays, and the text is black again.
TEST_F(TerminalFormTest, ClearTxBufferEmptiesTheRingAndKeepsThePosition)
{
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* t = Open(0);
    t->Timer1->stop();
    t->RichEd_Transmit->setPlainText("the quick brown fox jumps over the lazy dog");
    ASSERT_TRUE(TriggerMenu(t, "&Mode", "&Transmit"));
    const int32_t sent = t->TxPosition();
    ASSERT_GT(sent, 0);
    QTextCursor first(t->RichEd_Transmit->document());
    first.setPosition(1);
    ASSERT_EQ(first.charFormat().foreground().color(), QColor(Qt::red));
    ASSERT_TRUE(TriggerMenu(t, "&Edit", "Clear TX buffer"));
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);  // nothing queued
    EXPECT_EQ(t->TxPosition(), sent);
    first.setPosition(1);
    EXPECT_EQ(first.charFormat().foreground().color(), QColor(Qt::black));
}

TEST_F(TerminalFormTest, StateDisplayAndPanelClicks)
{
    TTerminalForm* t = Open(0);
    DigiModeVars[0].Modem.TxState = 9;
    t->Timer1Timer();
    EXPECT_EQ(t->Lab_RxTxInfo1->text(), "9?");
    QTest::mouseClick(t->Pnl_RxTxOff, Qt::LeftButton);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_RECEIVE);
}

// Counts the paint and update requests of one window and its children.
class C_PaintCounter : public QObject {
  public:
    explicit C_PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~C_PaintCounter() override { qApp->removeEventFilter(this); }
    int Count() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool paint = event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (paint && widget != nullptr && (widget == window_ || window_->isAncestorOf(widget))) ++count_;
        return false;
    }

  private:
    QWidget* window_;
    int count_ = 0;
};

// A tick that finds nothing new (receiving, no blocks, nothing received) writes into no control,
// slow ticks included: the window repaints nothing. A tick with a new state does repaint.
TEST_F(TerminalFormTest, UnchangedTickWritesNoWidget)
{
    struct T_NoBlink {
        int saved = QApplication::cursorFlashTime();
        T_NoBlink() { QApplication::setCursorFlashTime(0); }
        ~T_NoBlink() { QApplication::setCursorFlashTime(saved); }
    } noBlink;
    Configure({"BPSK31", DIGIM_MOD_BPSK, DIGIM_CODESET_VARICODE, 31.25, 0.0, 8, 1, ""});
    TTerminalForm* t = Open(0);
    t->Timer1->stop();  // the ticks come from the test only
    for (int i = 0; i < 12; ++i) {
        t->Timer1Timer();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_RECEIVING);
    C_PaintCounter paints(t);
    for (int i = 0; i < 12; ++i) {
        t->Timer1Timer();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints.Count(), 0);
    DigiModeVars[0].Modem.TxState = 9;
    t->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_GT(paints.Count(), 0);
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

// Every character of the window with its colour ('r' red, 'b' black), paragraph ends as '\n'.
std::string ColouredText(const QTextEdit* edit)
{
    std::string out;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const char colour = fragment.charFormat().foreground().color() == QColor(Qt::red) ? 'r' : 'b';
            for (QChar ch : fragment.text()) {
                out += static_cast<char>(ch.toLatin1());
                out += colour;
            }
        }
        if (block.next().isValid()) out += "\n ";
    }
    return out;
}

// The drain takes the ring in batches: with the ring wrapped and more pending than one drain
// takes, the window shows the same characters in the same colours and order as when each
// entry is shown on its own, and nothing is lost.
TEST_F(TerminalFormTest, DrainShowsWhatSingleEntriesShow)
{
    TTerminalForm* drained = Open(0);
    TTerminalForm* single = Open(1);
    for (int i = 0; i < 3900; ++i) DIGIMODE_PutRxChar(0, 'p');
    drained->DrainRxRing();
    drained->DrainRxRing();
    drained->DrainRxRing();
    drained->DrainRxRing();
    drained->RichEd_Receive->clear();
    std::vector<int> entries;
    const std::string words = "cq de telvoro 73 ";
    for (int i = 0; i < 2600; ++i) {
        int entry = static_cast<unsigned char>(words[static_cast<size_t>(i) % words.size()]);
        if (i % 97 == 0) entry = 13;
        if ((i / 40) % 3 == 1) entry |= TERM_RX_FLAG_RED;
        if (i % 211 == 0) entry = 2302;  // no character: shows nothing
        if (i % 307 == 0) entry = TERM_RX_BACKSPACE;
        entries.push_back(entry);
    }
    for (int entry : entries) DIGIMODE_PutRxChar(0, entry);
    for (int entry : entries) single->ShowRxChar(entry);
    for (int i = 0; i < 3; ++i) drained->DrainRxRing();
    EXPECT_EQ(DIGIMODE_GetRxChar(0), -1);
    const std::string expected = ColouredText(single->RichEd_Receive);
    EXPECT_GT(expected.size(), 4000u);
    EXPECT_NE(expected.find('r'), std::string::npos);
    EXPECT_EQ(ColouredText(drained->RichEd_Receive), expected);
}

// The time-stamp entry shows the clock at the moment it is shown, in the chosen format.
TEST_F(TerminalFormTest, TimeStampEntryShowsTheClock)
{
    TTerminalForm* t = Open(0);
    DigiModeSettings[0].PrintDateOrTime = 4;  // "YYYY-MM-DD hh:mm:ss "
    const auto stamp = [](double time) {
        char text[80];
        UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss ", time, text, sizeof text);
        return QString::fromLatin1(text);
    };
    const QString before = stamp(TIM_GetCurrentUnixTime());
    t->ShowRxChar(TERM_RX_TIME_STAMP);
    const QString after = stamp(TIM_GetCurrentUnixTime());
    const QString shown = t->RichEd_Receive->toPlainText();
    EXPECT_TRUE(shown == before || shown == after) << shown.toStdString();
    EXPECT_EQ(shown.size(), 20);
}

// A long received line breaks at the window's edge only with automatic line breaks; without
// them it stays one line that the window scrolls across. The window's state is what the
// settings keep when it closes.
TEST_F(TerminalFormTest, LongReceivedLineBreaksOnlyWithAutomaticLineBreaks)
{
    // Closing stores the window's place and state: the next test finds the settings as they were.
    struct T_Restore {
        T_TerminalWindowConfig saved = UConfig.TerminalForm[0];
        ~T_Restore() { UConfig.TerminalForm[0] = saved; }
    } restore;
    for (const int32_t breaks : {0, 1}) {
        SCOPED_TRACE(breaks);
        UConfig.TerminalForm[0].AutoLineBreak = breaks;
        TTerminalForm* t = Open(0);
        t->resize(500, 400);
        const std::string line(400, 'w');
        t->ShowRxString((line + "\rshort").c_str());
        QCoreApplication::processEvents();
        QTextEdit* edit = t->RichEd_Receive;
        EXPECT_EQ(edit->toPlainText(), QString::fromStdString(line + "\nshort"));
        const QTextBlock first = edit->document()->firstBlock();
        edit->document()->documentLayout()->blockBoundingRect(first);
        ASSERT_NE(first.layout(), nullptr);
        if (breaks != 0) {
            EXPECT_GT(first.layout()->lineCount(), 1);
            EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
        } else {
            EXPECT_EQ(first.layout()->lineCount(), 1);
            EXPECT_GT(edit->horizontalScrollBar()->maximum(), 0);
        }
        UConfig.TerminalForm[0].AutoLineBreak = 1 - breaks;
        t->SaveWindowPosition();
        EXPECT_EQ(UConfig.TerminalForm[0].AutoLineBreak, breaks);
        forms_[0].reset();
    }
}

// Line ends as senders write them (CR LF, a lone LF, a lone CR) each break the line once, in
// the window and in the log; with automatic line breaks the lines so received also wrap.
TEST_F(TerminalFormTest, ReceivedLineFeedsBreakTheLine)
{
    TTerminalForm* t = Open(0);
    t->resize(500, 400);
    const std::string log = dir_.file("lines.txt");
    ASSERT_TRUE(t->StartLogging(log));
    for (const char c : std::string("RYRY\r\nCQ CQ\nDE TELVORO\rK\n\n")) t->ShowRxChar(static_cast<unsigned char>(c));
    QCoreApplication::processEvents();
    EXPECT_EQ(t->RichEd_Receive->toPlainText(), "RYRY\nCQ CQ\nDE TELVORO\nK\n\n");
    t->StopLogging();
    std::ifstream in(log, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, "RYRY\r\nCQ CQ\r\nDE TELVORO\r\nK\r\n\r\n");
}

// ---- Hell ----

class TerminalHellTest : public TerminalFormTest {
  protected:
    static void ConfigureHell()
    {
        t_DigM_Settings& s = DigiModeSettings[0];
        s.Active = 1;
        s.AutoSwitch2Rx = 0;
        s.AutoSwitch2Tx = 0;
        s.OperMode = DIGIM_OPMODE_HELL;
        s.Modulation = DIGIM_MOD_PARALLEL_MT;
        s.symbol_rate = 50.0;  // columns per second
        s.fc_tx = 1500.0;
        s.f_shift = 300.0;
        s.output_level = 100.0;
        std::snprintf(s.HellFontName, sizeof s.HellFontName, "DejaVu Sans Mono");
        s.HellFontHeight = -10;
        s.HellFontStyle = 0;
        s.HellFontCutTop = 0;
        DIGIMODE_SetMode(0, DIGIM_OPMODE_HELL);
    }

    // A picture of the given columns (true = white, false = black), written as a .bmp.
    std::string Picture(const std::string& name, const std::vector<bool>& white, int height)
    {
        QImage image(static_cast<int>(white.size()), height, QImage::Format_RGB32);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < height; ++y) image.setPixel(x, y, white[static_cast<size_t>(x)] ? 0xFFFFFFFF : 0xFF000000);
        const std::string path = dir_.file(name);
        EXPECT_EQ(IMG_SaveBitmap(path.c_str(), image, 0), 1) << IMG_StatusText;
        return path;
    }

    static int Advance(TTerminalForm* t, char c)
    {
        return QFontMetrics(t->HellStrip().Font()).horizontalAdvance(QChar(c));
    }
};

// Text and a picture are drawn into the strip instead of the ring; a backspace into the sent
// text erases the last drawn character; a picture that cannot be loaded is reported.
TEST_F(TerminalHellTest, TextAndPictureGoIntoTheStrip)
{
    ConfigureHell();
    TTerminalForm* t = Open(0);
    t->Timer1Timer();
    EXPECT_TRUE(t->Scb_HellTxStrip->isVisibleTo(t));
    const std::string picture = Picture("pic.bmp", std::vector<bool>(12, true), 30);
    t->RichEd_Transmit->setPlainText(QString::fromStdString("A<img " + picture + ">B"));
    t->FeedTxText();  // 'A' and the picture; the feed ends after a tag
    t->FeedTxText();  // 'B'
    const int a = Advance(t, 'A');
    const int b = Advance(t, 'B');
    const QImage& strip = t->HellStrip().Image();
    EXPECT_EQ(t->HellStrip().PendingColumns(), a + 12 + b);
    EXPECT_EQ(strip.height(), 30);
    EXPECT_EQ(t->Lab_TxMsg->text(), "h=30");
    for (int x = a; x < a + 12; ++x) ASSERT_EQ(strip.pixel(x, 29) & 0xFFFFFF, 0xFFFFFFu) << x;
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);  // nothing went into the character ring

    t->RichEd_Transmit->moveCursor(QTextCursor::End);
    QTest::keyClick(t->RichEd_Transmit, Qt::Key_Backspace);
    t->FeedTxText();
    EXPECT_EQ(t->HellStrip().PendingColumns(), a + 12);
    EXPECT_EQ(strip.pixel(a + 12, 0) & 0xFFFFFF, TERM_HELL_BLANK & 0xFFFFFF);
    t->FeedTxText();  // the backspace was sent once: the picture stays
    EXPECT_EQ(t->HellStrip().PendingColumns(), a + 12);

    t->RichEd_Transmit->setPlainText("<img missing.bmp>");
    t->RichEd_Transmit->moveCursor(QTextCursor::Start);
    ASSERT_TRUE(TriggerMenu(t, "&Edit", "Set TX position to cursor"));
    t->FeedTxText();
    EXPECT_EQ(t->TxPosition(), 17);
    EXPECT_FALSE(t->Ed_Status->text().isEmpty());
    EXPECT_EQ(t->Ed_Status->text(), QString::fromLocal8Bit(IMG_StatusText));
}

// A user settings file loaded meanwhile brings another Hell font: the terminal takes it at its
// next tick.
TEST_F(TerminalHellTest, LoadedSettingsBringTheirHellFontOnTheNextTick)
{
    ConfigureHell();
    TTerminalForm* t = Open(0);
    t->Timer1Timer();
    std::snprintf(DigiModeSettings[0].HellFontName, sizeof DigiModeSettings[0].HellFontName, "DejaVu Serif");
    DigiModeSettings[0].HellFontHeight = -30;
    DIGIMODE_SettingsLoaded();
    t->Timer1Timer();
    EXPECT_EQ(t->HellStrip().Font().family(), "DejaVu Serif");
    EXPECT_EQ(t->HellStrip().Font().pixelSize(), 30);
    EXPECT_EQ(TerminalSettingsChanged[0].load(), 0);
    for (auto& changed : TerminalSettingsChanged) changed.store(0);
}

// "Select HELL font" takes the font chosen in the dialog into the strip and the settings, and the
// strip's height follows it.
TEST_F(TerminalHellTest, SelectHellFontMenuTakesTheChosenFont)
{
    ConfigureHell();
    TTerminalForm* t = Open(0);
    t->Timer1Timer();
    const int before = t->HellStrip().Image().height();
    test_support::WhenModal<QFontDialog>([](QFontDialog* d) {
        QFont chosen("DejaVu Sans");
        chosen.setPixelSize(36);
        chosen.setBold(true);
        d->setCurrentFont(chosen);
        d->accept();
    });
    ASSERT_TRUE(TriggerMenu(t, "&Settings", "Select HELL font"));
    const t_DigM_Settings& s = DigiModeSettings[0];
    EXPECT_STREQ(s.HellFontName, "DejaVu Sans");
    EXPECT_EQ(s.HellFontHeight, -36);
    EXPECT_EQ(s.HellFontStyle, DIGIM_FONT_BOLD);
    EXPECT_EQ(QFontInfo(t->HellStrip().Font()).pixelSize(), 36);
    EXPECT_GT(t->HellStrip().Image().height(), before);
    EXPECT_EQ(t->Lab_TxMsg->text(), QString("h=%1").arg(t->HellStrip().Image().height()));
}

// The Hell preset (as the main window's presets set it) changes the font behind the terminal's
// back: the next tick takes it and the strip's height follows.
TEST_F(TerminalHellTest, FontFromChangedSettingsOnTheNextTick)
{
    ConfigureHell();
    TTerminalForm* t = Open(0);
    t->Timer1Timer();
    const int before = t->HellStrip().Image().height();
    DIGIMODE_SetHellPreset(0, 1500.0, 1.0);
    DigiModeSettings[0].HellFontHeight = -40;
    t->Timer1Timer();
    EXPECT_EQ(t->HellStrip().Font().family(), "Arial");
    EXPECT_EQ(t->HellStrip().Font().pixelSize(), 40);
    EXPECT_GT(t->HellStrip().Image().height(), before);
    EXPECT_EQ(t->Lab_TxMsg->text(), QString("h=%1").arg(t->HellStrip().Image().height()));
}

// Transmitting a picture of white and black stretches: the wave is loud where the strip was
// white and silent where it was black.
TEST_F(TerminalHellTest, WaveEnvelopeFollowsTheStrip)
{
    ConfigureHell();
    TTerminalForm* t = Open(0);
    t->Timer1Timer();
    std::vector<bool> columns;
    for (int stretch = 0; stretch < 4; ++stretch)
        for (int i = 0; i < 10; ++i) columns.push_back(stretch % 2 == 0);
    t->RichEd_Transmit->setPlainText(QString::fromStdString("<img " + Picture("bars.bmp", columns, 14) + ">"));
    ASSERT_TRUE(TriggerMenu(t, "&Mode", "&Transmit"));
    const int block = 480;
    T_ChunkInfo chunk = LoopbackChunk(kRate, block);
    std::vector<float> samples;
    std::vector<float> buffer(block);
    for (int i = 0; i < 400 && !(t->HellStrip().PendingColumns() == 0 && DIGIMODE_IsTxIdle(0)); ++i) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        DIGIMODE_GenerateTxBlock(0, buffer.data(), nullptr, &chunk);
        samples.insert(samples.end(), buffer.begin(), buffer.end());
        t->SendHellColumns();  // as the timer does while transmitting
    }
    for (int i = 0; i < 20; ++i) {
        DIGIMODE_GenerateTxBlock(0, buffer.data(), nullptr, &chunk);
        samples.insert(samples.end(), buffer.begin(), buffer.end());
    }
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    ASSERT_GT(peak, 0.0f);
    size_t start = 0;
    while (start < samples.size() && std::fabs(samples[start]) < 0.05f * peak) ++start;
    const size_t column = static_cast<size_t>(kRate / 50.0);
    auto rms = [&](int stretch) {
        const size_t from = start + static_cast<size_t>(stretch * 10 + 2) * column;
        const size_t to = from + 6 * column;
        double sum = 0.0;
        for (size_t i = from; i < to && i < samples.size(); ++i) sum += samples[i] * samples[i];
        return std::sqrt(sum / static_cast<double>(6 * column));
    };
    ASSERT_GT(samples.size(), start + 40 * column);
    EXPECT_GT(rms(0), 10.0 * rms(1));
    EXPECT_GT(rms(2), 10.0 * rms(1));
    EXPECT_GT(rms(2), 10.0 * rms(3));
}

}  // namespace

}  // namespace terminal_form_test
