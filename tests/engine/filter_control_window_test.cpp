// The filter control window under the offscreen platform: mouse strokes on the response graph
// (real presses, moves and releases on the window), zoom and scroll, smoothing, the controls
// into the settings and the INI file, response files, the plug-in page with a test-built
// plug-in, the script binding with a live window, and a notch drawn on the graph taking a tone
// out of filtered audio.
#include "engine/ui/filter_control_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTextBlock>
#include <QTextCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_registry.h"
#include "config/user_config.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_settings_scope.h"
#include "dsp/run_python.h"
#include "platform/ini_file.h"
#include "app/fft_filter_script_handler.h"
#include "script/script_test_support.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/small_tmpfs.h"

namespace filter_control_window_test {

namespace {

// With the FFT size of 1024 set in SetUp this rate gives bins of 8000 / 1024 = 7.8125 Hz and 513
// points up to 4000 Hz. The literals 7.8125 and 513 in the tests below depend on it, so a change
// here has to be carried through to them.
constexpr double kRate = 8000.0;

std::string PluginPath()
{
    return std::string(TELVORO_BINARY_DIR) + "/tests/fftf_plugins/libfftf_plugin_good.so";
}

// A folder of its own under the temporary directory, removed with its files.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/telvoro_filtctrl_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~TempFolder()
    {
        chmod(path_.c_str(), 0700);
        const std::string command = "rm -rf '" + path_ + "'";
        (void)std::system(command.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The fixture owns one live window on known settings. SetUp fills the global configuration and
// builds the window; the helpers turn frequencies and heights into pixels, and back into the curve
// points the editor should have changed. The static S and R give the stored settings and the
// edited curve of filter k, and they are static so that the capture-free lambdas of the tables can
// call them without an object.
class FilterControlWindow : public ::testing::Test {
public:  // the table rows' functions use the helpers too
    void SetUp() override
    {
        // The scope is created before the first global setting is written and released in TearDown
        // after the window is deleted, so the window lives entirely inside it.
        settings_ = std::make_unique<fftf_test::SettingsScope>();
        fftf_test::SetInputRate(kRate);
        for (int k = 0; k < 2; ++k) {
            // Both filters get the same start values. The graph range of -100 to 0 dB makes the
            // arithmetic easy: on the log scale a height fraction f stands for -100 + 100 * f dB,
            // so 0.8 is -20 dB.
            T_FftFilterConfig& s = S(k);
            s.FilterFftSize = 1024;
            s.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
            s.FftFilterOptions = 0;
            s.GraphMinLevel = -100.0;
            s.GraphMaxLevel = 0.0;
            s.DecimateOutputSRateBy = 1;
        }
        UConfig.FftLogScale = 0;
        UConfig.FftGraphFmin = 0.0;
        UConfig.FftGraphFmax = kRate / 2;
        UConfig.FftEditSel = 0;
        UConfig.StartDigitalFilter = 0;
        UConfig.DigitalFilterBypass = 0;
        FftGraphDrag = {};
        FFTFILT_SetDisplayedChannel(0);
        // The curves are rebuilt from the settings just written and then handed to the filters.
        // The window is created after that, so its first fill already sees the final state.
        for (int k = 0; k < 2; ++k) FFTFILT_InitResponse(&FftFilterResponses[k], k, UConfig.FftFilters);
        FFTFILT_ApplyConfig();
        form_ = new TFilterControlForm;
        form_->Timer1->stop();  // the tests run the timer's ticks themselves
        form_->resize(900, 700);
        form_->show();
        QCoreApplication::processEvents();
        // The ticks run by hand let the window finish its start-up work. Edits made while
        // UpdatingCount is not zero are ignored, so the tests may begin only once the count
        // asserted below is back to zero.
        for (int i = 0; i < 3; ++i) form_->Timer1Timer();
        ASSERT_EQ(form_->UpdatingCount, 0);
        form_->RedrawGraph();
        // PlotHeight subtracts this margin, so it must be set before a test asks At for a pixel;
        // the redraw above comes first for that reason.
        ASSERT_GT(FftGraphMargin, 0);
    }
    void TearDown() override
    {
        // The window goes first, while the settings it refers to are still in place. The pointer
        // is not cleared, so a second TearDown may come only after another SetUp has built a new
        // window.
        delete form_;
        FftGraphDrag = {};
        FFTFILT_SetDisplayedChannel(0);
        // These flags are global requests that outlive the window. Left set, they would make the
        // next test's first ticks do work that belongs to this test.
        for (auto* flag : {&FftFilterSettingsApplied, &FftFilterGraphRedraw, &FftFilterPluginGridRefresh,
                           &FftFilterScriptChange}) {
            flag->store(0);
        }
        FftFilterPluginMessages.clear();
        FftFilterDesignerMessage.clear();
        settings_.reset();
        // Plug-in messages and pane requests live in the global filter objects, so they are
        // cleared here too; otherwise the next window could show a text posted in this test.
        for (CFftFilter& f : FftFilters) {
            std::memset(f.PluginBlock.MessageText, 0, sizeof f.PluginBlock.MessageText);
            f.PluginBlock.MessageCounter = 0;
            f.PluginBlock.PaneRequest = 0;
        }
    }

    static T_FftFilterConfig& S(int k) { return UConfig.FftFilters.Filter[k]; }
    static T_FftFilterResponse& R(int k) { return FftFilterResponses[k]; }
    QWidget* Image() const { return form_->Img_FreqResp; }
    // The margin lies below the plot: y = 0 is the top level and y = PlotHeight() is the bottom
    // level.
    int PlotHeight() const { return Image()->height() - FftGraphMargin; }

    // The image pixel of a frequency and a height fraction (0 bottom, 1 top of the plot).
    QPoint At(double hz, double fraction) const
    {
        // With the range 0 to 4000 Hz, 1000 Hz lands at a quarter of the image width, and a
        // fraction of 0.25 lands at 0.75 of the plot height counted from the top. Rounding to
        // whole pixels loses a little, so exact checks take their expected values back from the
        // pixel and not from the numbers passed in here.
        const double fmin = UConfig.FftGraphFmin, fmax = UConfig.FftGraphFmax;
        const int x = static_cast<int>(std::lround((hz - fmin) * Image()->width() / (fmax - fmin)));
        const int y = static_cast<int>(std::lround(PlotHeight() - fraction * PlotHeight()));
        return {x, y};
    }
    // The curve index and the height fraction the editor takes from a pixel.
    int IndexAt(QPoint p) const
    {
        const double fmin = UConfig.FftGraphFmin, fmax = UConfig.FftGraphFmax;
        // The pixel goes back to a frequency and the division by the bin width is truncated: 1000
        // Hz gives 128, while a pixel that rounds to 999 Hz gives 127. The rate is fixed to kRate,
        // so this helper does not fit a test that changes the input rate.
        const double f = p.x() / (Image()->width() / (fmax - fmin)) + fmin;
        return static_cast<int>(f / (kRate / R(0).FftSize));
    }
    double FractionAt(QPoint p) const
    {
        // Clamping matters for points outside the image: a y of -60 counts as 1 and a y below the
        // plot counts as 0.
        return std::clamp(static_cast<double>(PlotHeight() - p.y()) / PlotHeight(), 0.0, 1.0);
    }

    // Mouse events go to the window as the platform delivers them, so that the image keeps
    // receiving moves outside itself while a button is held.
    QPoint InWindow(QPoint p) const { return Image()->mapTo(form_, p); }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(form_->windowHandle(), b, {}, InWindow(p));
    }
    void Move(QPoint p) { QTest::mouseMove(form_->windowHandle(), InWindow(p)); }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(form_->windowHandle(), b, {}, InWindow(p));
    }
    // One point makes a plain click, a press and a release on the same pixel with no move between
    // them. With more points, the last one receives a move and then the release. The list must not
    // be empty, since front() and back() are used unchecked.
    void Stroke(const std::vector<QPoint>& points, Qt::MouseButton b = Qt::LeftButton)
    {
        Press(points.front(), b);
        for (size_t i = 1; i < points.size(); ++i) Move(points[i]);
        Release(points.back(), b);
    }
    // Target and mode are chosen through the combo boxes rather than by writing UConfig, so that
    // the window's own handlers run as they do for a user.
    void SelectTarget(int target) { form_->CB_FftEditWhat->setCurrentIndex(target); }
    void SelectMode(int mode) { form_->CB_CurveEditMode->setCurrentIndex(mode); }
    void UseLogScale(bool log)
    {
        QRadioButton* button = log ? form_->RB_FftLog : form_->RB_FftLin;
        // A radio button reacts only within its circle and label. The default click position is
        // the centre of the widget, which can miss both when the layout stretches the button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));  // on its circle
        ASSERT_EQ(UConfig.FftLogScale, log ? 1 : 0);
    }
    // Curve returns the points being edited and Running the points the filter itself reports.
    // Comparing the two shows whether an edit has already been applied or is still a preview.
    std::vector<float> Curve(int k = 0) const
    {
        return std::vector<float>(R(k).ResponseRe, R(k).ResponseRe + R(k).NumPoints);
    }
    std::vector<float> Running(int k = 0) const
    {
        std::vector<float> v(static_cast<size_t>(R(k).NumPoints));
        FftFilters[k].GetResponse(v.data(), R(k).NumPoints);
        return v;
    }

    std::unique_ptr<fftf_test::SettingsScope> settings_;
    // Owned by the fixture as a plain pointer: created in SetUp and deleted in TearDown.
    TFilterControlForm* form_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Strokes on the graph

TEST_F(FilterControlWindow, LinStrokeSetsInterpolatedPointsAndReachesTheRunningFilter)
{
    SelectTarget(FFTGE_TARGET_RESPONSE);
    const QPoint a = At(1000, 0.25), b = At(2000, 0.75);
    Stroke({a, b});
    const std::vector<float> c = Curve();
    // The expected line runs between the curve points under the two pixels, near 128 and 256, and
    // rises from about 0.25 to about 0.75, so the point halfway should be close to 0.5. Taking
    // index and level from the pixels keeps rounding out of the comparison, which allows a
    // tolerance of 1e-6.
    const int ia = IndexAt(a), ib = IndexAt(b);
    ASSERT_LT(ia, ib);
    const double fa = FractionAt(a), fb = FractionAt(b);
    for (int i = ia; i <= ib; ++i) {
        ASSERT_NEAR(c[i], fa + (fb - fa) * (i - ia) / (ib - ia), 1e-6) << i;
    }
    // The point just left of the stroke keeps its old value, so the stroke begins exactly at ia.
    EXPECT_EQ(c[ia - 1], 1.0f);  // the default curve around the stroke stays
    EXPECT_EQ(Running(), c);     // applied at once
    EXPECT_NE(form_->Lab_FftResp->text().indexOf(" x"), -1);
}

TEST_F(FilterControlWindow, RightToLeftSetsTheSamePointsAsLeftToRight)
{
    SelectTarget(FFTGE_TARGET_RESPONSE);
    const QPoint a = At(300, 0.1), b = At(1700, 0.9);
    // The curve is reset to a flat 0.5 before each direction. Without the second reset the points
    // left by the first stroke would make the comparison pass even if the reverse stroke did
    // nothing.
    std::fill(R(0).ResponseRe, R(0).ResponseRe + R(0).NumPoints, 0.5f);
    Stroke({a, b});
    const std::vector<float> forward = Curve();
    ASSERT_NE(forward[(IndexAt(a) + IndexAt(b)) / 2], 0.5f);
    std::fill(R(0).ResponseRe, R(0).ResponseRe + R(0).NumPoints, 0.5f);
    Stroke({b, a});
    // The comparison is exact, so the interpolation has to give bit-identical values in both
    // directions; merely close values would fail.
    EXPECT_EQ(Curve(), forward);
}

TEST_F(FilterControlWindow, LogStrokeFallsExponentially)
{
    // The scale is switched before the stroke because it decides how a height is read: 0.8 becomes
    // -20 dB, which is a factor of 0.1, instead of a factor of 0.8.
    UseLogScale(true);
    SelectTarget(FFTGE_TARGET_RESPONSE);
    const QPoint a = At(500, 0.8), b = At(1500, 0.6);  // -20 dB and -40 dB
    Stroke({a, b});
    const std::vector<float> c = Curve();
    const int ia = IndexAt(a), ib = IndexAt(b);
    const double la = -100.0 + 100.0 * FractionAt(a), lb = -100.0 + 100.0 * FractionAt(b);
    // Three percent is about 0.26 dB and allows for the pixel rounding of the nominal levels. The
    // loop below can be much stricter because it starts from the levels of the pixels themselves.
    EXPECT_NEAR(c[ia], 0.1, 0.1 * 0.03);
    EXPECT_NEAR(c[ib], 0.01, 0.01 * 0.03);
    for (int i = ia; i <= ib; ++i) {
        // The fall is linear in dB and therefore exponential in the factor. Halfway between -20
        // and -40 dB the curve should be at -30 dB, a factor of about 0.032, where a straight line
        // between 0.1 and 0.01 would give 0.055.
        const double db = la + (lb - la) * (i - ia) / (ib - ia);
        ASSERT_NEAR(c[i], std::pow(10.0, db / 20.0), 1e-6 * std::pow(10.0, db / 20.0) + 1e-9) << i;
    }
    EXPECT_NE(form_->Lab_FftResp->text().indexOf(" dB"), -1);

    // Saved as ".frs": Python's csv module reads the points and finds the same fall.
    TempFolder folder;
    const std::string file = folder.path() + "/stroke.frs";
    // The dialog action is registered before the click because the click does not return until the
    // modal dialog has closed.
    test_support::WhenModal<QFileDialog>([file](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Save FFT filter parameters");
        dialog->selectFile(QString::fromStdString(file));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(form_->Btn_FftFilterSave, Qt::LeftButton);
    ASSERT_STREQ(S(0).FftFilterResponse, file.c_str());
    // The file is opened with newline='' so that Python leaves the line ends alone and the split
    // really checks for CR LF. Between "array=" and "end" there must be 513 rows of three numbers.
    // The first column is compared with the expected fall to a relative 1e-5, and the row before
    // the stroke must still hold 1.0.
    const std::string script =
        "import csv, math, sys\n"
        "lines = open(sys.argv[1], newline='').read().split('\\r\\n')\n"
        "rows = list(csv.reader(lines[lines.index('array=') + 1:lines.index('end')]))\n"
        "ia, ib = int(sys.argv[2]), int(sys.argv[3])\n"
        "la, lb = float(sys.argv[4]), float(sys.argv[5])\n"
        "assert len(rows) == 513 and all(len(r) == 3 for r in rows)\n"
        "for i in range(ia, ib + 1):\n"
        "    want = 10 ** ((la + (lb - la) * (i - ia) / (ib - ia)) / 20)\n"
        "    assert abs(float(rows[i][0]) - want) <= 1e-5 * want, (i, rows[i])\n"
        "    assert float(rows[i][2]) == 1.0\n"
        "assert float(rows[ia - 1][0]) == 1.0\n";
    EXPECT_EQ(dsp_test::RunPython({"-c", script, file, std::to_string(ia), std::to_string(ib), std::to_string(la),
                                   std::to_string(lb)}),
              0);
}

TEST_F(FilterControlWindow, StrokeTableOfTargetsAndModes)
{
    // The run member is a plain function pointer, so the lambdas capture nothing and receive the
    // fixture as t.
    struct Case {
        const char* name;
        int target;
        int mode;
        void (*run)(FilterControlWindow* t);
    };
    const Case cases[] = {
        {"lowpass click moves the cut-off, not the points", FFTGE_TARGET_RESPONSE, FFTGE_MODE_POINTS,
         [](FilterControlWindow* t) {
             // The new type and cut-off go into the settings first, are then taken over into the
             // responses and finally applied to the filter. A cut-off of 1000 Hz leaves the click
             // at 2000 Hz something to change.
             S(0).FftFilterType = CFG_FFTF_TYPE_LOWPASS;
             S(0).FftFilterFC = 1000.0;
             S(0).FftFilterSW = 0.0;
             FFTFILT_SyncResponsesFromConfig();
             FFTFILT_ApplyFilterSettings(0);
             const std::vector<float> limiter(R(0).LimiterThrsh, R(0).LimiterThrsh + R(0).NumPoints);
             const QPoint p = t->At(2000, 0.3);
             t->Stroke({p});
             // The expected cut-off comes from the pixel's x because At rounds; comparing with
             // 2000 to 1e-9 would fail whenever 2000 Hz does not fall exactly on a pixel.
             const double hz = p.x() * (kRate / 2) / t->Image()->width();
             EXPECT_NEAR(R(0).CenterFreq, hz, 1e-9);
             EXPECT_NEAR(S(0).FftFilterFC, hz, 1e-9);
             // The curve is the lowpass design for the new cut-off, not the clicked level.
             EXPECT_EQ(R(0).ResponseRe[static_cast<int>(1900 / 7.8125)], 1.0f);
             // With FftFilterSW at 0 the step is sharp. 1900 / 7.8125 truncates to point 243,
             // still passed with 1, and 2100 / 7.8125 to point 268, already 0; the cut-off lies
             // near point 256. The clicked level of 0.3 appears at neither.
             EXPECT_EQ(R(0).ResponseRe[static_cast<int>(2100 / 7.8125)], 0.0f);
             EXPECT_EQ(std::vector<float>(R(0).LimiterThrsh, R(0).LimiterThrsh + R(0).NumPoints), limiter);
         }},
        {"zoom frame both ways, click none", FFTGE_TARGET_ZOOM_FRAME, FFTGE_MODE_POINTS,
         [](FilterControlWindow* t) {
             t->Stroke({t->At(1000, 0.5)});  // a click changes no range
             EXPECT_EQ(UConfig.FftGraphFmin, 0.0);
             EXPECT_EQ(UConfig.FftGraphFmax, kRate / 2);
             EXPECT_EQ(S(0).GraphMinLevel, -100.0);
             // The fractions 0.2 and 0.9 stand for -80 and -10 dB. The tolerances below cover the
             // rounding of the corners to whole pixels.
             const QPoint a = t->At(1000, 0.2), b = t->At(3000, 0.9);
             t->Stroke({a, t->At(2000, 0.5), b});
             const double f1 = UConfig.FftGraphFmin, f2 = UConfig.FftGraphFmax;
             const double l1 = S(0).GraphMinLevel, l2 = S(0).GraphMaxLevel;
             EXPECT_NEAR(f1, 1000, 10);
             EXPECT_NEAR(f2, 3000, 10);
             EXPECT_NEAR(l1, -80, 1);
             EXPECT_NEAR(l2, -10, 1);
             // The field shows one decimal, rounded half away from zero: a level of -79.96 gives
             // -799.6 - 0.5 = -800.1, truncated to -800 and shown as -80.0.
             EXPECT_EQ(t->form_->Ed_GraphYMin->text().toDouble(), std::trunc(l1 * 10 + (l1 < 0 ? -0.5 : 0.5)) / 10);
             // The same frame dragged from bottom right to top left, from the full range again.
             UConfig.FftGraphFmin = 0.0;
             UConfig.FftGraphFmax = kRate / 2;
             S(0).GraphMinLevel = -100.0;
             S(0).GraphMaxLevel = 0.0;
             // The pixels a and b were computed on the full range. They mean the same frequencies
             // and levels here only because that range was restored first, which is also why the
             // results can be compared exactly.
             t->Stroke({b, t->At(2000, 0.5), a});
             EXPECT_EQ(UConfig.FftGraphFmin, f1);
             EXPECT_EQ(UConfig.FftGraphFmax, f2);
             EXPECT_EQ(S(0).GraphMinLevel, l1);
             EXPECT_EQ(S(0).GraphMaxLevel, l2);
             EXPECT_EQ(FftGraphDrag.State, FFTGE_BAND_NONE);
         }},
        {"move display range only reads out", FFTGE_TARGET_MOVE_RANGE, FFTGE_MODE_POINTS,
         [](FilterControlWindow* t) {
             const std::vector<float> before = t->Curve();
             // ChangeCount would reveal an edit that happens to write back the same values, which
             // comparing the curves alone cannot show.
             const int counter = R(0).ChangeCount;
             t->Stroke({t->At(1000, 0.2), t->At(3000, 0.9)});
             EXPECT_EQ(t->Curve(), before);
             EXPECT_EQ(R(0).ChangeCount, counter);
             EXPECT_EQ(UConfig.FftGraphFmax, kRate / 2);
             const QString readout = t->form_->Lab_FftResp->text();  // "3000  Hz , 0.90 x" at the end
             EXPECT_NEAR(readout.section(' ', 0, 0).toDouble(), 3000, 6) << readout.toStdString();
             EXPECT_TRUE(readout.contains("  Hz , 0.9")) << readout.toStdString();
         }},
        {"right click starts a new polygon", FFTGE_TARGET_RESPONSE, FFTGE_MODE_POLYGON,
         [](FilterControlWindow* t) {
             const QPoint a = t->At(500, 0.5), b = t->At(1000, 0.5), c = t->At(2000, 0.1), d = t->At(2500, 0.1);
             // The click sets the first corner and the following move is made with no button held,
             // so the band state seen next belongs to the polygon and not to a drag.
             t->Stroke({a});
             t->Move(b);
             EXPECT_EQ(FftGraphDrag.State, FFTGE_BAND_SEGMENT);
             t->Stroke({b});  // the segment a..b is set
             // Both corners have a height of 0.5, so the point halfway between them must have the
             // level of a if the segment was set.
             EXPECT_NEAR(R(0).ResponseRe[(t->IndexAt(a) + t->IndexAt(b)) / 2], t->FractionAt(a), 1e-6);
             // The level between b and c is noted before the right click. Had that click joined b
             // to c, the line from 0.5 down to 0.1 would have changed this point.
             const float between = R(0).ResponseRe[(t->IndexAt(b) + t->IndexAt(c)) / 2];
             t->Stroke({c}, Qt::RightButton);  // ends the polygon and starts one at c
             EXPECT_EQ(R(0).ResponseRe[(t->IndexAt(b) + t->IndexAt(c)) / 2], between);  // b..c not joined
             t->Stroke({d});
             EXPECT_NEAR(R(0).ResponseRe[(t->IndexAt(c) + t->IndexAt(d)) / 2], t->FractionAt(c), 1e-6);
         }},
        {"a drag beyond the image stays on the plot", FFTGE_TARGET_LIMITER, FFTGE_MODE_POINTS,
         [](FilterControlWindow* t) {
             // The drag leaves the image through the bottom and then through the top while the
             // button stays down. The levels must be clamped to 0 and 1, not extrapolated, and the
             // x positions still select the points.
             const QPoint a = t->At(1000, 0.5);
             const QPoint below(t->At(1500, 0).x(), t->Image()->height() + 40);
             const QPoint above(t->At(2500, 1).x(), -60);
             t->Press(a);
             t->Move(below);
             t->Move(above);
             t->Release(above);
             for (int i = 0; i < R(0).NumPoints; ++i) {
                 ASSERT_GE(R(0).LimiterThrsh[i], 0.0f) << i;
                 ASSERT_LE(R(0).LimiterThrsh[i], 1.0f) << i;
             }
             EXPECT_EQ(R(0).LimiterThrsh[t->IndexAt(below)], 0.0f);
             EXPECT_EQ(R(0).LimiterThrsh[t->IndexAt(above)], 1.0f);
         }},
        {"shift follows the left button", FFTGE_TARGET_SHIFT, FFTGE_MODE_POINTS,
         [](FilterControlWindow* t) {
             t->Stroke({t->At(100, 0.5), t->At(600, 0.5)});
             EXPECT_NEAR(S(0).FftFreqShift, 600, 5);
             EXPECT_EQ(R(0).FreqShift, S(0).FftFreqShift);
             // The shift is cut down to whole bins: 600 / 7.8125 = 76.8 gives 76.
             EXPECT_EQ(FftFilters[0].ShiftBins, static_cast<int>(S(0).FftFreqShift / 7.8125));
         }},
    };
    TearDown();  // each row on a fresh window and settings
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp and TearDown are called in pairs here. SetUp builds a new window without deleting
        // an old one, so an extra call would leak a window and an extra TearDown would delete one
        // twice.
        SetUp();
        // The mode is chosen before the target, and both before the row runs, because they decide
        // how the row's first press is understood.
        SelectMode(c.mode);
        SelectTarget(c.target);
        c.run(this);
        TearDown();
    }
    SetUp();  // the fixture's own TearDown follows
}

TEST_F(FilterControlWindow, ZoomButtonsFollowTheRange)
{
    // The huge negative step zooms out as far as possible, and the range ends clamped at 0 to 4000
    // Hz. This gives the test a known start and shows that the extreme value does no harm to the
    // limits.
    form_->ZoomGraph(-1e300, 0);
    EXPECT_FALSE(form_->Btn_ZoomOut->isEnabled());
    EXPECT_FALSE(form_->Btn_ScrollLeft->isEnabled());
    EXPECT_FALSE(form_->Btn_ScrollRight->isEnabled());
    EXPECT_TRUE(form_->Btn_ZoomIn->isEnabled());
    QTest::mouseClick(form_->Btn_ZoomIn, Qt::LeftButton);
    // One step halves the visible range, from 4000 to 2000 Hz.
    EXPECT_DOUBLE_EQ(UConfig.FftGraphFmax - UConfig.FftGraphFmin, kRate / 4);
    EXPECT_TRUE(form_->Btn_ZoomOut->isEnabled());
    const double before = UConfig.FftGraphFmin;
    QTest::mouseClick(form_->Btn_ScrollRight, Qt::LeftButton);
    // One scroll step is 500 Hz, a quarter of the visible 2000 Hz.
    EXPECT_DOUBLE_EQ(UConfig.FftGraphFmin, before + kRate / 16);
    QTest::mouseClick(form_->Btn_ScrollLeft, Qt::LeftButton);
    QTest::mouseClick(form_->Btn_ScrollLeft, Qt::LeftButton);
    QTest::mouseClick(form_->Btn_ScrollLeft, Qt::LeftButton);
    // The range stands at before + 500 Hz here, and three steps left take it back 1500 Hz at most.
    // The exact zero shows that scrolling stops at the lower edge instead of running below it.
    EXPECT_EQ(UConfig.FftGraphFmin, 0.0);
    EXPECT_FALSE(form_->Btn_ScrollLeft->isEnabled());
    QTest::mouseClick(form_->Btn_ZoomOut, Qt::LeftButton);
    EXPECT_EQ(UConfig.FftGraphFmin, 0.0);
    EXPECT_EQ(UConfig.FftGraphFmax, kRate / 2);
    EXPECT_FALSE(form_->Btn_ZoomOut->isEnabled());
    // Zooming in stops where one bin is 4 pixels wide.
    for (int i = 0; i < 20 && form_->Btn_ZoomIn->isEnabled(); ++i) QTest::mouseClick(form_->Btn_ZoomIn, Qt::LeftButton);
    // The scale is pixels per Hz times the bin width of 7.8125 Hz. The upper bound of 16 makes
    // sure that zooming did not stop much too early, for instance because the button was disabled
    // after the first click.
    const double pixelsPerBin = Image()->width() / (UConfig.FftGraphFmax - UConfig.FftGraphFmin) * (kRate / 1024);
    EXPECT_GE(pixelsPerBin, 4.0);
    EXPECT_LT(pixelsPerBin, 16.0);
}

TEST_F(FilterControlWindow, SmoothingStartsFromTheBackupAndWaitsForApply)
{
    SelectTarget(FFTGE_TARGET_RESPONSE);
    // The notch gives the smoothing sharp edges to work on; a flat curve could come out unchanged
    // and would prove nothing.
    Stroke({At(1000, 0.0), At(1200, 0.0)});  // a notch
    const std::vector<float> drawn = Curve();
    SelectMode(FFTGE_MODE_SMOOTH);
    EXPECT_TRUE(form_->TBar_G1->isVisible());
    EXPECT_EQ(form_->TBar_G1->value(), 50);
    EXPECT_EQ(form_->TBar_G2->value(), 28);
    form_->TBar_G1->setValue(20);
    const std::vector<float> smooth20 = Curve();
    EXPECT_NE(smooth20, drawn);
    // Moving the slider changes only the edited curve. The filter keeps the drawn one until Apply
    // is clicked at the end of this test.
    EXPECT_EQ(Running(), drawn);  // the filter still runs the drawn curve
    EXPECT_EQ(form_->TB1_Info->text(), "Smoothing LP Cutoff : 0.040");
    // Going to 5 and back is needed because setting a slider to the value it already has emits no
    // signal. If smoothing worked on its own last result, the return to 20 would smooth an already
    // smoothed curve and differ from smooth20.
    form_->TBar_G1->setValue(5);
    EXPECT_NE(Curve(), smooth20);
    form_->TBar_G1->setValue(20);
    EXPECT_EQ(Curve(), smooth20);  // from the backup again, not from the last result
    QTest::mouseClick(form_->Btn_Apply, Qt::LeftButton);
    EXPECT_EQ(Running(), smooth20);
}

// ---------------------------------------------------------------------------------------------
// Controls and settings

TEST_F(FilterControlWindow, ControlsIntoSettingsAndTheIniFile)
{
    // Each row makes one kind of edit and names the INI key it must reach. A null value means that
    // the key has to exist and is printed, but its number is not compared.
    struct Case {
        const char* name;
        void (*edit)(TFilterControlForm* f);
        const char* key;  // in [FILTER0]
        const char* value;
    };
    const Case cases[] = {
        {"denoiser item", [](TFilterControlForm* f) { f->CLB_FftFilterOptions->item(0)->setCheckState(Qt::Checked); },
         "FftFilterOptions", "1"},
        {"limiter and reject negative",
         [](TFilterControlForm* f) {
             // The list position is not the bit number: items 1 and 8 together give 1028 = 1024 +
             // 4, that is bits 10 and 2.
             f->CLB_FftFilterOptions->item(1)->setCheckState(Qt::Checked);
             f->CLB_FftFilterOptions->item(8)->setCheckState(Qt::Checked);
         },
         "FftFilterOptions", "1028"},
        {"autonotch, shift after, inversion, centers",
         [](TFilterControlForm* f) {
             // Four edits from three different kinds of control set four bits of one word: 131154
             // = 131072 + 64 + 16 + 2. A control that overwrote the word instead of changing its
             // own bit would lose the others.
             QTest::mouseClick(f->Chk_AutoNotchEnabled, Qt::LeftButton);
             f->CB_FreqShiftDir->setCurrentIndex(1);
             QTest::mouseClick(f->Chk_FreqInversion, Qt::LeftButton);
             f->CLB_FftFilterOptions->item(14)->setCheckState(Qt::Checked);
         },
         "FftFilterOptions", "131154"},
        {"decimation item 3", [](TFilterControlForm* f) { f->CB_DecimateBy->setCurrentIndex(3); }, "DecimateOutputSRateBy",
         "8"},
        {"empty speed", [](TFilterControlForm* f) { QTest::keyClick(f->Ed_AutonotchSpeed, Qt::Key_Backspace); },
         "FftANotchSpeed", "0.2"},
        {"empty graph minimum", [](TFilterControlForm* f) { QTest::keyClick(f->Ed_GraphYMin, Qt::Key_Backspace); },
         "GraphMinLevel", "-100"},
        {"centre expression", [](TFilterControlForm* f) { QTest::keyClicks(f->Ed_FftFC, "+1"); }, "FftFilterFC", nullptr},
    };
    TempFolder folder;
    TearDown();  // each row on a fresh window and settings
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The whole text is selected so that one Backspace empties the field and typed characters
        // replace its contents. Real key events are used because Qt treats text typed by a user
        // differently from text set by code.
        form_->Ed_AutonotchSpeed->selectAll();
        form_->Ed_GraphYMin->selectAll();
        form_->Ed_FftFC->selectAll();
        c.edit(form_);
        // The settings are written into an INI object in memory and then to disk. Each row
        // overwrites the same file, so the value read back belongs to the current row.
        CIniFile ini;
        CFG_SaveUserSections(ini);
        const std::string file = folder.path() + "/SETTINGS.INI";
        ASSERT_TRUE(ini.SaveToFile(file));
        // configparser lowers key names unless optionxform is replaced, and it would try to expand
        // percent signs without interpolation=None. Comparing as floats accepts any spelling of
        // the number, such as 0.2 and 0.200.
        const std::string script =
            "import configparser, sys\n"
            "c = configparser.ConfigParser(interpolation=None)\n"
            "c.optionxform = str\n"
            "c.read(sys.argv[1])\n"
            "v = c['FILTER0'][sys.argv[2]]\n"
            "print(v)\n"
            "sys.exit(0 if sys.argv[3] == '*' or float(v) == float(sys.argv[3]) else 1)\n";
        EXPECT_EQ(dsp_test::RunPython({"-c", script, file, c.key, c.value != nullptr ? c.value : "*"}), 0);
        TearDown();
    }
    SetUp();
}

TEST_F(FilterControlWindow, FillingShowsCorrectedValuesAndChangesNothing)
{
    // A decimation of 3 has no entry of its own and shows as item 0, while the stored 3 stays. The
    // denoiser level behaves differently: the 5.0 is replaced by -80.0 in the field and in the
    // settings as well.
    S(0).DecimateOutputSRateBy = 3;
    S(0).FftDenoiserLvl = 5.0;
    S(0).FftANotchSpeed = 0.5;
    const int counter = R(0).ChangeCount;
    form_->SettingsToControls();
    EXPECT_EQ(form_->CB_DecimateBy->currentIndex(), 0);
    EXPECT_EQ(form_->Ed_DenoiserLevel->text(), "-80.0");
    EXPECT_EQ(S(0).FftDenoiserLvl, -80.0);
    EXPECT_EQ(S(0).DecimateOutputSRateBy, 3);  // filling wrote nothing back
    EXPECT_EQ(R(0).ChangeCount, counter);
    // An event while the controls are filled changes nothing.
    form_->UpdatingCount = 1;
    // The index really changes and its signal is sent, but with UpdatingCount above zero the
    // handler must not store the new type.
    form_->CB_FftFilterType->setCurrentIndex(2);
    EXPECT_EQ(S(0).FftFilterType, CFG_FFTF_TYPE_CUSTOM);
    form_->UpdatingCount = 0;
    // An empty speed field is stored as 0.2 but shown light red.
    form_->Ed_AutonotchSpeed->clear();
    // The field was cleared from code and not typed in, so the test runs the change handler
    // itself. The same is done after setText in the tests below.
    form_->FftFilterChanged();
    EXPECT_EQ(S(0).FftANotchSpeed, 0.2);
    EXPECT_EQ(form_->Ed_AutonotchSpeed->palette().color(QPalette::Base), QColor(0xFF, 0xBF, 0xBF));
    EXPECT_NE(form_->Ed_ANThrsh->palette().color(QPalette::Base), QColor(0xFF, 0xBF, 0xBF));
    // 5 Hz is less than three bins of 7.8 Hz.
    EXPECT_EQ(form_->Ed_ANWidth->palette().color(QPalette::Base), QColor(0xFF, 0xBF, 0xBF));
}

TEST_F(FilterControlWindow, SameParamsForAllChannelsCopiesAndSwitchesBoth)
{
    form_->CLB_FftFilterOptions->item(FFTFC_ITEM_SAME_FOR_ALL)->setCheckState(Qt::Checked);
    // The option has to be on before the following edits, since it is what makes them reach filter
    // 1 although the window shows filter 0.
    EXPECT_EQ(S(0).FftSame4All, 1);
    form_->CB_FftFilterType->setCurrentIndex(CFG_FFTF_TYPE_BANDPASS);
    EXPECT_EQ(S(1).FftFilterType, CFG_FFTF_TYPE_BANDPASS);
    form_->Ed_FftBW->setText("777");
    form_->FftFilterChanged();
    EXPECT_EQ(S(1).FftFilterBW, 777.0);
    QTest::mouseClick(form_->Btn_StartStop, Qt::LeftButton);
    // The value is a mask with one bit for each filter: 1 for filter 0 and 2 for filter 1. Both
    // started together give 3, and one click stops both again.
    EXPECT_EQ(UConfig.StartDigitalFilter, 3);
    EXPECT_EQ(form_->Btn_StartStop->text(), "Started");
    QTest::mouseClick(form_->Btn_Bypass, Qt::LeftButton);
    EXPECT_EQ(UConfig.DigitalFilterBypass, 3);
    QTest::mouseClick(form_->Btn_StartStop, Qt::LeftButton);
    EXPECT_EQ(UConfig.StartDigitalFilter, 0);
    // A curve edit reaches both filters.
    form_->CB_FftFilterType->setCurrentIndex(CFG_FFTF_TYPE_CUSTOM);
    // The type is custom again at this point. With a designed type such as the lowpass a stroke
    // moves the frequency and does not set the points.
    SelectTarget(FFTGE_TARGET_RESPONSE);
    Stroke({At(1000, 0.0), At(1500, 0.0)});
    EXPECT_EQ(Curve(1), Curve(0));
    // Filter 1's running curve is compared with the curve of filter 0, which covers both steps at
    // once: the copy to the other channel and its use by the other filter.
    EXPECT_EQ(Running(1), Curve(0));
}

TEST_F(FilterControlWindow, ALargerFftSizeStretchesTheCurve)
{
    SelectTarget(FFTGE_TARGET_RESPONSE);
    Stroke({At(500, 0.2), At(1500, 0.9), At(3000, 0.4)});
    const std::vector<float> before = Curve();
    ASSERT_EQ(before.size(), 513u);
    form_->Cb_FilterFftSize->setCurrentText("2048");
    ASSERT_EQ(S(0).FilterFftSize, 2048);
    // An FFT of 2048 has 2048 / 2 + 1 = 1025 points.
    ASSERT_EQ(R(0).NumPoints, 1025);
    TempFolder folder;
    const std::string in = folder.path() + "/before.txt", out = folder.path() + "/after.txt";
    {
        // The streams live in a block of their own so that both files are flushed and closed
        // before Python opens them. Nine significant digits are enough to restore a float exactly.
        std::ofstream a(in), b(out);
        a.precision(9);
        b.precision(9);
        for (float v : before) a << v << "\n";
        for (float v : Curve()) b << v << "\n";
    }
    // New point j reads the old curve at x = j * 513 / 1025, between two neighbours. Point 1 gives
    // x = 0.5005, nearly the mean of old points 0 and 1. The last point, 1024, would give 512.4995
    // and is held at 512, where no right neighbour exists and the old end value is used.
    const std::string script =
        "import sys\n"
        "old = [float(x) for x in open(sys.argv[1])]\n"
        "new = [float(x) for x in open(sys.argv[2])]\n"
        "assert len(new) == 1025\n"
        "for j, v in enumerate(new):\n"
        "    x = min(j * len(old) / len(new), len(old) - 1)\n"
        "    i = int(x)\n"
        "    nxt = old[i + 1] if i + 1 < len(old) else old[i]\n"
        "    want = (1 - (x - i)) * old[i] + (x - i) * nxt\n"
        "    assert abs(v - want) < 1e-5, (j, v, want)\n";
    EXPECT_EQ(dsp_test::RunPython({"-c", script, in, out}), 0);
}

TEST_F(FilterControlWindow, SpecialRangesGrid)
{
    QTableWidget* g = form_->SG_SpecialRanges;
    ASSERT_EQ(g->rowCount(), 8);
    // The row mixes the accepted spellings: a type name in lower case and an expression for the
    // upper frequency, 200+50 = 250. After Return the grid is filled again from the settings, so
    // the name comes back as "Amp".
    g->item(2, 1)->setText("amp");
    g->item(2, 2)->setText("100");
    g->item(2, 3)->setText("200+50");
    g->item(5, 0)->setText("9");  // outside 0..7: ignored
    g->item(5, 1)->setText("Shift");
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(S(0).SpecialRange[2].SpecialRangeType, CFG_FFTF_RANGE_AMPLIFIER);
    EXPECT_EQ(S(0).SpecialRange[2].SpecialRangeF2, 250.0);
    EXPECT_EQ(S(0).SpecialRange[5].SpecialRangeType, CFG_FFTF_RANGE_NONE);
    // The range must arrive in the running filter as well as in the settings.
    EXPECT_EQ(FftFilters[0].SpecialRanges[2].Type, static_cast<uint32_t>(CFG_FFTF_RANGE_AMPLIFIER));
    EXPECT_EQ(g->item(5, 0)->text(), "5");  // refilled
    EXPECT_EQ(g->item(2, 1)->text(), "Amp");
    // A row dragged to the top takes number 0 with its range.
    g->verticalHeader()->moveSection(2, 0);
    EXPECT_EQ(S(0).SpecialRange[0].SpecialRangeType, CFG_FFTF_RANGE_AMPLIFIER);
    EXPECT_EQ(S(0).SpecialRange[0].SpecialRangeF2, 250.0);
    // item() counts logical rows, which moving a header section does not change. Finding "Amp" in
    // row 0 therefore shows that the ranges were renumbered and the grid filled again, not just
    // displayed in another order.
    EXPECT_EQ(g->item(0, 1)->text(), "Amp");
}

// ---------------------------------------------------------------------------------------------
// Files, plug-in and script

TEST_F(FilterControlWindow, ResponseFileLoadSaveAndAFailedSave)
{
    TempFolder folder;
    SelectTarget(FFTGE_TARGET_RESPONSE);
    Stroke({At(1000, 0.3), At(2000, 0.3)});
    const std::vector<float> drawn = Curve();
    const std::string good = folder.path() + "/good.frs";
    test_support::WhenModal<QFileDialog>([good](QFileDialog* d) {
        d->selectFile(QString::fromStdString(good));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form_->Btn_FftFilterSave, Qt::LeftButton);
    ASSERT_STREQ(S(0).FftFilterResponse, good.c_str());
    EXPECT_EQ(form_->Ed_FftFilterName->text().toStdString(), good);

    // The curve is reset and the reset is checked, so that the match after loading can come only
    // from the file.
    FFTFILT_InitResponse(&R(0), 0, UConfig.FftFilters);
    FFTFILT_ApplyFilterSettings(0);
    ASSERT_NE(Curve(), drawn);
    test_support::WhenModal<QFileDialog>([good](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Load FFT filter parameters");
        d->selectFile(QString::fromStdString(good));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form_->Btn_FftFilterLoad, Qt::LeftButton);
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_NEAR(Curve()[i], drawn[i], 1e-6f * (1 + drawn[i])) << i;
    EXPECT_EQ(Running().size(), drawn.size());
    // Point 300 is at about 2344 Hz, to the right of the stroke; the file must bring back the
    // untouched part in the running filter too.
    EXPECT_NEAR(Running()[300], drawn[300], 1e-6);

    // A folder the program may not write (or, with rights that ignore that, a full disk): the
    // old name stays and the window says why.
    const std::string locked = folder.path() + "/locked";
    // Mode 0500 lets the folder be read and entered but not written. For a user such as root the
    // access check below still reports it as writable, and the test then provokes the failure with
    // a full disk.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    // Declared outside the condition so that the small file system stays mounted until the test
    // ends, past the failing save. It is destroyed before the folder, which was declared earlier.
    std::unique_ptr<test_support::SmallTmpfs> full;
    std::string bad = locked + "/bad.frs";
    const char* reason = "Permission denied";
    if (access(locked.c_str(), W_OK) == 0) {
        full = std::make_unique<test_support::SmallTmpfs>("64k");
        if (!full->mounted()) GTEST_SKIP() << full->why();
        ASSERT_TRUE(full->FillUp());
        bad = full->file("bad.frs");
        reason = "No space left on device";
    }
    test_support::WhenModal<QFileDialog>([bad](QFileDialog* d) {
        d->selectFile(QString::fromStdString(bad));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form_->Btn_FftFilterSave, Qt::LeftButton);
    // The name is replaced only after a successful save, so the settings go on pointing at a file
    // that exists.
    EXPECT_STREQ(S(0).FftFilterResponse, good.c_str());
    const QString message = form_->Lab_DesignerOrPluginMsg->text();
    EXPECT_TRUE(message.contains("not written")) << message.toStdString();
    EXPECT_TRUE(message.contains(reason)) << message.toStdString();
}

TEST_F(FilterControlWindow, PluginPageGridSliderConsoleAndMessages)
{
    test_support::WhenModal<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Load FFT filter plugin");
        d->selectFile(QString::fromStdString(PluginPath()));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form_->Btn_LoadFFPlugin, Qt::LeftButton);
    ASSERT_EQ(FftFilters[0].IsPluginLoaded(), 1);
    // Loading leaves the plug-in's text for the window to collect, and it is looked for in the
    // console after a tick has run.
    form_->Timer1Timer();
    EXPECT_TRUE(form_->Mem_FFPMessages->toPlainText().contains("Plugin Info: test plug-in 1.0"));
    // The grid: the plug-in's one parameter with its default, selected for the slider.
    QTableWidget* g = form_->SG_FFPParams;
    ASSERT_EQ(g->rowCount(), 1);
    // The star marks the parameter that the slider controls.
    EXPECT_EQ(g->item(0, 0)->text(), "0*");
    EXPECT_EQ(g->item(0, 1)->text(), "gain");
    EXPECT_EQ(g->item(0, 4)->text(), "2.5");
    form_->SG_FFPParamsClick(0);
    EXPECT_TRUE(form_->TB_PluginParamSlider->isEnabled());
    // The slider works in whole steps of 0.001 of this parameter: 2.5 stands at 2500, and moving
    // it to 7000 sets 7.0.
    EXPECT_EQ(form_->TB_PluginParamSlider->value(), 2500);
    form_->TB_PluginParamSlider->setValue(7000);
    EXPECT_DOUBLE_EQ(FftFilters[0].PluginBlock.Params[0].Value, 7.0);
    EXPECT_EQ(g->item(0, 4)->text(), "7");
    g->item(0, 4)->setText("1.25");
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(FftFilters[0].PluginBlock.Params[0].Value, 1.25);
    // The value typed into the grid has to reach two places: the block the plug-in reads and the
    // settings that are saved.
    EXPECT_DOUBLE_EQ(S(0).FFPluginParam[0], 1.25);

    // The console: a command and its reply; at most 500 lines.
    QPlainTextEdit* console = form_->Mem_FFPMessages;
    console->clear();
    QTest::keyClicks(console, "hello");
    QTest::keyClick(console, Qt::Key_Return);
    EXPECT_TRUE(console->toPlainText().contains("ok:hello"));
    for (int i = 0; i < 600; ++i) form_->AddConsoleLine(QString::number(i));
    // Of the 600 lines numbered 0 to 599 just 500 may remain. With 599 still last, it is the older
    // lines that were dropped.
    EXPECT_EQ(console->document()->blockCount(), 500);
    EXPECT_EQ(console->document()->lastBlock().text(), "599");

    // Messages the plug-in posts (asked to by console commands): the newest text is shown and
    // added; a full 256-character text without its terminating zero is read up to 255
    // characters, and so is such a reply.
    console->clear();
    const auto command = [console](const char* text) {
        // Typed on a line of its own at the end, as a user does.
        if (!console->document()->lastBlock().text().isEmpty()) console->appendPlainText("");
        console->moveCursor(QTextCursor::End);
        QTest::keyClicks(console, text);
        QTest::keyClick(console, Qt::Key_Return);
    };
    command("post first message");
    // The plug-in only posts its message; the label and the console take it at the tick, so the
    // checks must come after it.
    form_->Timer1Timer();
    EXPECT_EQ(form_->Lab_DesignerOrPluginMsg->text(), "first message");
    EXPECT_EQ(console->document()->lastBlock().text(), "first message");
    command("post-full");
    form_->Timer1Timer();
    EXPECT_EQ(form_->Lab_DesignerOrPluginMsg->text(), QString(255, 'M'));
    command("reply-full");
    // A reply is written as soon as Return is pressed, so unlike a posted message it needs no
    // tick.
    EXPECT_EQ(console->document()->lastBlock().text(), QString(255, 'R'));
    command("clear-pane");
    form_->Timer1Timer();
    // The tick carries out the request and resets it to 0. If it stayed set, each later tick would
    // empty the console again.
    EXPECT_EQ(FftFilters[0].PluginBlock.PaneRequest, 0);
    EXPECT_EQ(console->toPlainText(), "");
}

// No plug-in is loaded by the fixture, so the command has nobody to run it. The user must still
// get a line in the console rather than silence.
TEST_F(FilterControlWindow, ConsoleWithoutAPluginAnswersTheErrorLine)
{
    QPlainTextEdit* console = form_->Mem_FFPMessages;
    QTest::keyClicks(console, "status");
    QTest::keyClick(console, Qt::Key_Return);
    EXPECT_TRUE(console->toPlainText().contains("ExecCmd: ERROR code -6 !"));
}

// This fixture is separate because the window must come from the program's own show function here,
// and not from the constructor call in FilterControlWindow::SetUp.
class FilterControlScript : public script_test::ScriptTest {};

TEST_F(FilterControlScript, FilterFunctionsWorkWithTheLiveWindow)
{
    fftf_test::SettingsScope settings;
    fftf_test::SetInputRate(kRate);
    UConfig.FftFilters.Filter[0].FilterFftSize = 1024;
    UConfig.FftFilters.Filter[0].FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    UConfig.FftFilters.Filter[0].FftFilterBW = 900.0;
    FFTFILT_ApplyConfig();
    ASSERT_EQ(FFTFILT_RegisterScriptHandler(), 0);
    FILTCTRL_Install(nullptr);
    // The script handler is registered before the window exists. The name is therefore known, and
    // reading it fails with the function error until the form has been created.
    EXPECT_EQ(script_test::Evaluate("filter.fft.bw").error, CLI_ERR_FUNCTION_FAILED);  // no window yet
    ShowWindowByNumber(6, APP_SHOW_RESTORE);
    ASSERT_NE(FILTCTRL_Form(), nullptr);
    EXPECT_EQ(script_test::Evaluate("filter.fft.bw").Number(), 900.0);
    ASSERT_EQ(script_test::Execute("filter[0].fft.bw=1200"), 0);
    // The script writes the setting at once, while the field in the window follows only when the
    // timer ticks run below.
    EXPECT_EQ(UConfig.FftFilters.Filter[0].FftFilterBW, 1200.0);
    // The window takes the script's change at its next tick.
    for (int i = 0; i < 4; ++i) FILTCTRL_Form()->Timer1Timer();
    EXPECT_EQ(FILTCTRL_Form()->Ed_FftBW->text().toDouble(), 1200.0);
    FILTCTRL_Remove();
    EXPECT_EQ(FILTCTRL_Form(), nullptr);
    // The handler table is global, so the entry is taken out again by registering a null handler.
    CLI_RegisterHandler("filter", nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// A notch drawn on the graph removes a tone from running audio.

double BandLevel(const std::string& raw, const char* band)
{
    // sox prints its statistics on standard error, which is redirected into a file beside the
    // audio and parsed from there.
    const std::string out = raw + ".stats";
    // The input is headerless, so format, rate and channel count must be given. The first half
    // second is cut off to keep the filter's start out of the level, and sinc limits the
    // measurement to the band before stats takes its RMS value.
    const std::string command = "sox -t f32 -r 48000 -c 1 '" + raw + "' -n trim 0.5 sinc " + band + " stats 2> '" + out + "'";
    if (std::system(command.c_str()) != 0) return NAN;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // The label is exactly 10 characters long, and with one channel the first number after it
        // is the level.
        if (line.rfind("RMS lev dB", 0) == 0) return std::stod(line.substr(10));
    }
    // Comparisons with NAN are false, so a failed measurement makes the level checks in the test
    // fail instead of passing unnoticed.
    return NAN;
}

TEST_F(FilterControlWindow, ANotchDrawnOnTheGraphRemovesATone)
{
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    TempFolder folder;
    const std::string stereo = folder.path() + "/tones.wav", in = folder.path() + "/in.f32";
    // The first command makes two seconds with 1000 Hz on one channel and 3000 Hz on the other;
    // the second mixes them into one raw float channel at half level. The 3000 Hz tone is the
    // control that must survive.
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 32 -e floating-point '" + stereo +
                           "' synth 2 sine 1000 sine 3000 && sox '" + stereo + "' -t f32 -c 1 '" + in +
                           "' remix 1,2 vol 0.5")
                              .c_str()),
              0);
    fftf_test::SetInputRate(48000.0);
    S(0).FilterFftSize = 4096;
    // The controls take the new FFT size first and the curve is resized after that. It is then set
    // to a flat 1, so the notch is the only thing that can change the tones.
    form_->SettingsToControls();
    FFTFILT_SyncResponsesFromConfig();
    for (int i = 0; i < R(0).NumPoints; ++i) R(0).ResponseRe[i] = 1.0f;
    FFTFILT_ApplyFilterSettings(0);
    UConfig.FftGraphFmin = 0.0;
    UConfig.FftGraphFmax = 24000.0;
    // The full zoom-out makes the window adopt the range for the new rate. It has to precede the
    // stroke because At converts with the current range, and the assertion confirms that the upper
    // edge is still 24000 Hz.
    form_->ZoomGraph(-1e300, 0);
    ASSERT_EQ(UConfig.FftGraphFmax, 24000.0);
    SelectTarget(FFTGE_TARGET_RESPONSE);
    Stroke({At(900, 0.0), At(1100, 0.0)});
    // The bins are 48000 / 4096 = 11.72 Hz wide here, so 1000 Hz falls on point 85, inside the
    // drawn notch from about point 76 to 93. IndexAt is not used because it assumes kRate.
    ASSERT_EQ(Running()[static_cast<int>(1000 / (48000.0 / 4096))], 0.0f);

    std::vector<float> all;
    {
        std::ifstream s2(in, std::ios::binary);
        s2.seekg(0, std::ios::end);
        // Opening at the start and seeking to the end gives the size in bytes; the second seek is
        // needed before reading.
        const size_t n = static_cast<size_t>(s2.tellg()) / sizeof(float);
        s2.seekg(0);
        all.resize(n);
        s2.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(n * sizeof(float)));
    }
    std::vector<float> output;
    constexpr int kChunk = 1024;
    std::vector<float> block(kChunk);
    // A last partial block is left out: 96000 samples give 93 blocks of 1024, and the remaining
    // 768 are not filtered. The level measurement does not depend on equal lengths.
    for (size_t pos = 0; pos + kChunk <= all.size(); pos += kChunk) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = kChunk;
        // Counter and time are both derived from pos, so successive blocks describe one stream
        // without gaps.
        ci.TotalSampleCounter = static_cast<int64_t>(pos);
        ci.PrecSamplingRate = 48000.0;
        ci.UnixTime = 1.7e9 + pos / 48000.0;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
        ASSERT_EQ(FftFilters[0].ProcessSamples(all.data() + pos, nullptr, block.data(), nullptr, &ci), 1);
        // The output length is taken from the chunk info after the call, since the filter may
        // return a different number of samples than it was given.
        output.insert(output.end(), block.begin(), block.begin() + ci.NrOfSamplePoints);
    }
    const std::string out = folder.path() + "/out.f32";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // sox reads it.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(output.data()),
                                               static_cast<std::streamsize>(output.size() * sizeof(float)));
    const double in1 = BandLevel(in, "500-1500"), in3 = BandLevel(in, "2500-3500");
    const double out1 = BandLevel(out, "500-1500"), out3 = BandLevel(out, "2500-3500");
    // 40 dB is an amplitude ratio of 100. The notch must lower the 1000 Hz band by at least that
    // much, while the 3000 Hz band may move by no more than 0.5 dB either way, so a filter that
    // simply muted the audio would fail.
    EXPECT_LE(out1, in1 - 40.0) << in1 << " " << out1;
    EXPECT_NEAR(out3, in3, 0.5);
}

}  // namespace

}  // namespace filter_control_window_test
