// Spectra from the transceiver's scope: a fake ring of scope spectra is read through the main
// window's core, and what lands in the spectrum buffer, the graph, the waterfall and the VFO
// is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/main_graph.h"
#include "app/main_window_services.h"
#include "app/rig_scope_spectra.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/general_settings.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "devices/rig_scope_types.h"
#include "display/display_layout.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"
#include "main_loop_harness.h"
#include "platform/instance_info.h"
#include "script/conditional_action_events.h"
#include "util/units.h"

namespace rig_scope_spectra_test {

namespace {

using app_test::MainWindowHarness;

// A scope spectrum of n values, level i = base - i / 10 dBm.
T_RigScopeSpectrum ScopeEntry(int n, double first, double spacing, int fixedRange, double time, float base,
                              float correction = 0.0f)
{
    T_RigScopeSpectrum e{};
    e.NumValues = n;
    e.BinWidth_Hz = spacing;
    e.FirstFreq_Hz = first;
    e.CenterFreq_Hz = first + (n - 1) * spacing / 2.0;
    e.FixedRange = fixedRange;
    e.UnixTime = time;
    for (int i = 0; i < RIGCTRL_SCOPE_MAX_VALUES; ++i) e.Levels_dBm[i] = base - static_cast<float>(i) / 10.0f;
    e.LevelCorrection_dB = correction;
    return e;
}

class RigScopeSpectra : public MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        savedRig_ = new T_RigControl(RigControl);
        RigControl = T_RigControl{};
        InstanceInfo.Closing = 0;
        StartAndRunUp();
        UConfig.Analyser[0].Channel[0].PhysicalUnit = UNIT_DBM;
        UConfig.SdrOptions |= CFG_SDR_VFO_FOLLOWS_TRANSCEIVER;
        UConfig.NcoFreqHz = 0.0;
        T_DisplayConfig& d = UConfig.Display[0];
        d.SpectrumActive = 1;
        d.SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
        d.WaterScrollEnabled = 1;
        TimeScrollOffset = 0;
        const QImage blank(320, 200, QImage::Format_RGB32);
        form_.WaterfallImage = blank;
        form_.WaterfallBitmaps[0] = blank.copy();
        form_.WaterfallBitmaps[1] = blank.copy();
        form_.SpectrumPlotImage = QImage(320, 120, QImage::Format_RGB32);
        form_.SpectrumPlotImage.fill(Qt::black);
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form_.WaterfallImage, 0);
        form_.Hooks.ImagesChanged = [this] { ++imagesChanged_; };
        form_.RigScopeReadIndex = RigControl.Scope.WriteIndex;
        NewSpectrumEvent = 0;
    }
    void TearDown() override
    {
        InstanceInfo.Closing = 0;
        MainWindowHarness::TearDown();
        RigControl = *savedRig_;
        delete savedRig_;
    }

    // The spectra appended to the buffer since `before`, oldest first.
    std::vector<T_SPECTRUM*> Appended(int32_t before) const
    {
        std::vector<T_SPECTRUM*> result;
        const uint64_t last = SpectrumBuffer.GetLastAppendedIndex();
        const int32_t added = SpectrumBuffer.GetCount() - before;
        for (int32_t i = added - 1; i >= 0; --i) {
            T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
            EXPECT_TRUE(SpectrumBuffer.GetSpectrumByIndex(last - static_cast<uint64_t>(i), &s));
            result.push_back(s);
        }
        return result;
    }
    static void Free(std::vector<T_SPECTRUM*>& spectra)
    {
        for (T_SPECTRUM*& s : spectra) DeleteSpectrum(&s);
    }

    T_RigControl* savedRig_ = nullptr;
    int imagesChanged_ = 0;
};

// Three spectra of 1,024, 600 and 3 values: each lands in the buffer as channel 16 with at most
// 1,024 values, its levels in dBm plus the correction, its frequencies relative to the centre,
// and the waterfall draws three lines.
TEST_F(RigScopeSpectra, ThreeEntriesBecomeThreeSpectra)
{
    const struct {
        int n;
        double first, spacing;
        double time;
        float base, correction;
    } entries[] = {
        {1024, 14000000.0, 100.0, 1.7e9 + 1.0, -50.0f, 0.0f},  // the most a scope spectrum holds
        {600, 7000000.0, 50.0, 1.7e9 + 2.0, -80.0f, 3.5f},
        {3, 3500000.0, 10.0, 1.7e9 + 3.0, -20.0f, -1.0f},
    };
    for (const auto& e : entries) {
        RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(e.n, e.first, e.spacing, 1, e.time, e.base, e.correction));
    }
    const int32_t before = SpectrumBuffer.GetCount();
    const int64_t linesBefore = WaterfallStates[0].LineCounter;
    ProcessRigScopeSpectra(form_);

    std::vector<T_SPECTRUM*> spectra = Appended(before);
    ASSERT_EQ(spectra.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto& e = entries[k];
        const T_SPECTRUM* s = spectra[k];
        EXPECT_EQ(s->iChannel, APP_RIG_SCOPE_CHANNEL);
        EXPECT_EQ(s->iNrOfBins, std::min(e.n, 1024));
        EXPECT_EQ(s->iFftSize, std::max(e.n, 4));
        EXPECT_EQ(s->iDataType, SPECTRUM_TYPE_REAL);
        EXPECT_EQ(s->iScaleUnit, UNIT_DBM);
        EXPECT_EQ(s->iAvrgCount, 1);
        EXPECT_EQ(s->dblScaleFactor, 1.0);
        EXPECT_DOUBLE_EQ(s->dblUnixTime, e.time);
        EXPECT_DOUBLE_EQ(s->dblBinWidth_Hz, e.spacing);
        const double width = (e.n - 1) * e.spacing;
        EXPECT_DOUBLE_EQ(s->dblFreqOffset_Hz, -width / 2.0);
        EXPECT_DOUBLE_EQ(s->dblVfoFreq_Hz, e.first + width / 2.0);
        const float* bins = SpectrumFloats(s);
        for (int i : {0, 1, std::min(e.n, 1024) - 1}) {
            EXPECT_NEAR(bins[i], e.base - i / 10.0f + e.correction, 1e-4) << i;
        }
    }
    EXPECT_EQ(WaterfallStates[0].LineCounter, linesBefore + 3);
    EXPECT_GT(imagesChanged_, 0);
    // Scope spectra are no analysed spectra: the conditional actions do not see them.
    EXPECT_EQ(NewSpectrumEvent, 0);
    Free(spectra);

    // The ring is read: a second call finds nothing new.
    ProcessRigScopeSpectra(form_);
    EXPECT_EQ(SpectrumBuffer.GetCount() - before, 3);
}

// With another display unit each level (plus correction) is converted from dBm.
TEST_F(RigScopeSpectra, LevelsAreConvertedIntoTheAnalysersUnit)
{
    for (const int32_t unit : {UNIT_DBV, UNIT_DBUV, UNIT_DBM}) {
        SCOPED_TRACE(unit);
        UConfig.Analyser[0].Channel[0].PhysicalUnit = unit;
        RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(16, 1000000.0, 1000.0, 1, 1.7e9, -60.0f, 2.0f));
        const int32_t before = SpectrumBuffer.GetCount();
        ProcessRigScopeSpectra(form_);
        std::vector<T_SPECTRUM*> spectra = Appended(before);
        ASSERT_EQ(spectra.size(), 1u);
        EXPECT_EQ(spectra[0]->iScaleUnit, unit);
        const float* bins = SpectrumFloats(spectra[0]);
        for (int i : {0, 7, 15}) {
            const double dBm = -60.0 - i / 10.0 + 2.0;
            EXPECT_NEAR(bins[i], UTL_ConvertUnits(dBm, UNIT_DBM, unit), 1e-3) << i;
            if (unit != UNIT_DBM) {
                EXPECT_GT(std::fabs(bins[i] - dBm), 1.0) << i;
            }
        }
        Free(spectra);
    }
}

// The VFO takes the centre of a spectrum centred on it, never that of a fixed range.
TEST_F(RigScopeSpectra, VfoFollowsOnlyWithoutFixedRange)
{
    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(101, 14050000.0, 1000.0, 0, 1.7e9, -70.0f));  // centre 14.1 MHz
    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(101, 14100000.0, 1000.0, 0, 1.7e9, -70.0f));  // 14.15 MHz
    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(101, 6950000.0, 1000.0, 1, 1.7e9, -70.0f));   // 7.0 MHz, fixed
    ProcessRigScopeSpectra(form_);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 14150000.0);

    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(101, 3450000.0, 1000.0, 1, 1.7e9, -70.0f));
    ProcessRigScopeSpectra(form_);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 14150000.0);
}

// A cycle in which the radio sent nothing draws neither graph nor waterfall; while the program
// closes, nothing is taken.
TEST_F(RigScopeSpectra, NothingNewDrawsNothing)
{
    const QImage graph = form_.SpectrumPlotImage.copy();
    const int32_t before = SpectrumBuffer.GetCount();
    const int64_t lines = WaterfallStates[0].LineCounter;
    ProcessRigScopeSpectra(form_);
    EXPECT_EQ(imagesChanged_, 0);
    EXPECT_EQ(form_.SpectrumPlotImage, graph);
    EXPECT_EQ(WaterfallStates[0].LineCounter, lines);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before);

    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(64, 1000000.0, 100.0, 0, 1.7e9, -70.0f));
    InstanceInfo.Closing = 1;
    ProcessRigScopeSpectra(form_);
    EXPECT_EQ(imagesChanged_, 0);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before);
    EXPECT_EQ(UConfig.NcoFreqHz, 0.0);
}

// Scrolled back in time, the waterfall keeps its view; the spectra are still stored.
TEST_F(RigScopeSpectra, ScrolledBackWaterfallIsLeftAlone)
{
    TimeScrollOffset = 5;
    const int64_t lines = WaterfallStates[0].LineCounter;
    const int32_t before = SpectrumBuffer.GetCount();
    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(64, 1000000.0, 100.0, 1, 1.7e9, -70.0f));
    ProcessRigScopeSpectra(form_);
    EXPECT_EQ(WaterfallStates[0].LineCounter, lines);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 1);
    TimeScrollOffset = 0;
}

// The main loop takes its spectra from the scope while the rig-control option asks for it.
TEST_F(RigScopeSpectra, MainLoopTakesScopeSpectraWhenAsked)
{
    engine_.threadExists = true;
    engine_.threadSuspended = false;
    UConfig.RigControlFlags |= CFG_RIGCTRL_REMOTE_SPECTRUM;
    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(200, 10000000.0, 500.0, 1, 1.7e9, -70.0f));
    RigCtrl_AddScopeSpectrum(&RigControl, ScopeEntry(200, 10000000.0, 500.0, 1, 1.7e9 + 0.1, -70.0f));
    const int32_t before = SpectrumBuffer.GetCount();
    Tick();
    std::vector<T_SPECTRUM*> spectra = Appended(before);
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(spectra[1]->iChannel, APP_RIG_SCOPE_CHANNEL);
    Free(spectra);
    UConfig.RigControlFlags &= ~CFG_RIGCTRL_REMOTE_SPECTRUM;
}

}  // namespace

}  // namespace rig_scope_spectra_test
