// The configuration dialog's display pages "Spectrum (1)" to ".. (4)": arrangement, waterfall
// time grid and scroll interval, amplitude range, frequency axis, amplitude bar, special modes,
// section widths, colours, pens and fonts, the triggered spectrogram, 3D and correlogram options.
#include <QButtonGroup>
#include <QFontDialog>
#include <QTabWidget>

#include <cmath>
#include <cstring>

#include "analysis/analyser_queries.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/general_settings.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "analysis/triggered_average.h"
#include "display/display_averaging.h"
#include "analysis/long_term_average.h"
#include "display/waterfall_state.h"
#include "engine/ui/circuit_window.h"
#include "script/interpreter_context.h"
#include "util/graphics_text.h"
#include "util/help_launcher.h"
#include "util/ui/desktop_state.h"
#include "util/units.h"

using namespace cfgdlg;

namespace {

// The display pages hold more rows than the dialog's opening size has room for: they scroll.
QWidget* Page(const char* name, std::initializer_list<QWidget*> groups)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    for (QWidget* g : groups) layout->addWidget(g);
    // The stretch takes up spare height at the bottom, so the groups stay packed at the top when
    // the page is taller than its content.
    layout->addStretch(1);
    return ScrollingPage(name, content);
}

// Turns a bare layout into a widget, because Page takes only widgets in its list. The link rows at
// the foot of the pages go through here. setLayout hands the layout to the new widget, which then
// owns it, and the zero margins keep the row from being indented against the groups above.
QWidget* Wrap(QLayout* layout)
{
    auto* w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

// The colour panels of ".. (3)": control, caption, colour dialog title, field.
struct T_ColourPanelDef {
    const char* Control;
    const char* Caption;
    const char* Title;
    // Returns a reference into the record chosen by the scope, so the same accessor can serve for
    // reading the colour and for writing it back.
    int32_t& (*Field)(const T_CfgDlgScope&);
};

// The pen index is a template argument because Field is a plain function pointer and cannot carry
// an index at run time: each pen gets a function of its own. Indexes count from 0 while the
// captions count from 1, so "Pen 3" is PenColour<2>.
template <int Pen>
int32_t& PenColour(const T_CfgDlgScope& s)
{
    return s.Disp().SpectrumPenColor[Pen];
}

// This list drives both halves of the Spectrum (3) page: BuildSpectrum3Page makes a panel with its
// click handler from each entry and, further down, a row of spectrum3Table_. A new colour
// therefore needs just one entry here. The order sets the place in the grid, three to a row: "Pen
// 3" is entry 4, so it lands in row 4 / 3 = 1, column 4 % 3 = 1.
const T_ColourPanelDef kColourPanels[] = {
    {"Pnl_SpectrumBackgndColor", "Spectrum graph background", "Spectrum Backgnd Color", DispField<&T_DisplayConfig::SpectrumBgColor>},
    {"Pnl_SpectrumGridColor", "Spectrum graph grid ", "Spectrum Grid Color", DispField<&T_DisplayConfig::SpectrumGridColor>},
    {"Pnl_SpectrumPen1Color", "Pen 1", "Spectrum Pen #1 Color", PenColour<0>},
    {"Pnl_SpectrumPen2Color", "Pen 2", "Spectrum Pen #2 Color", PenColour<1>},
    {"Pnl_SpectrumPen3Color", "Pen 3", "Spectrum Pen #3 Color", PenColour<2>},
    {"Pnl_SpectrumPen4Color", "Pen 4", "Spectrum Pen #4 Color", PenColour<3>},
    {"Pnl_SpectrumPen5Color", "Pen 5", "Spectrum Pen #5 Color", PenColour<4>},
    {"Pnl_SpectrumPen6Color", "Pen 6", "Pen #6 Color (User1)", PenColour<5>},
    {"Pnl_SpectrumPen7Color", "Pen 7", "Pen #7 Color (User2)", PenColour<6>},
    {"Pnl_SpectrumPen8Color", "Pen 8", "Pen #8 Color (User3)", PenColour<7>},
    {"Pnl_FreqScaleBgColor", "Frequency scale background", "Freq Scale Background", DispField<&T_DisplayConfig::FreqscaleBgColor>},
    {"Pnl_FreqScaleFgColor", "Frequency scale foreground", "Freq Scale Foreground", DispField<&T_DisplayConfig::FreqscaleFgColor>},
    {"Pnl_RadioStationColor", "Radio Station Frequency Markers", "Radio Station Frequency Markers", DispField<&T_DisplayConfig::StationFreqColor>},
    {"Pnl_AmplBarBkgnd", "Amplitude bar background", "Amplitude Bar Background", DispField<&T_DisplayConfig::AmplBarBgColor>},
    {"Pnl_WaterBackgndColor", "Waterfall background", "Waterfall Background", DispField<&T_DisplayConfig::WaterBadColor>},
    {"Pnl_WaterGridColor", "Waterfall grid", "Waterfall Grid Color", DispField<&T_DisplayConfig::WaterGridColor>},
};

// Packs the style as 1 for bold, 2 for italic and 4 for underline, so a bold underlined font gives
// 5. ShowFontPanel unpacks the same three bits, so the two must be changed together.
int32_t StyleBitsOf(const QFont& font)
{
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0);
}

// The bit of `mask` shown by a box and set or cleared by it.
bool Checked(QWidget* form, const char* name)
{
    auto* box = form->findChild<QCheckBox*>(QString::fromLatin1(name));
    // A name that matches no check box counts as unchecked instead of being dereferenced.
    return box != nullptr && box->isChecked();
}

}  // namespace

void TConfigDlg::OpenCircuitMenu(bool (*popup)())
{
    // The window comes up without taking the focus: an activation would close the popup again.
    ShowWindowByNumber(5, 0);
    // The coordinates are needed only to make the call; what counts is its return value, and the
    // popup function takes no position.
    int x = 0;
    int y = 0;
    // The popup is skipped when the cursor query returns 0. The popup's own bool result is not
    // used, so the caller never learns whether a menu appeared.
    if (WIN_GetCursorPosIfDesktopActive(&x, &y) != 0) popup();
}

// Has the form of a plain function without arguments, so that the "circuit window" link on the
// Spectrum (3) page can take it directly as its action.
void TConfigDlg::OpenCircuitTriggerMenu() { OpenCircuitMenu(CIRCUITUI_ShowTriggerPopup); }

// ---------------------------------------------------------------------------------------------
// Spectrum (1)

QWidget* TConfigDlg::BuildSpectrum1Page()
{
    // Each page is built in two steps: first the widgets, then a table whose rows tie a widget's
    // name to a field with a show and a store step. The name string is the only bond between the
    // two, so a control must be renamed in both places, and in the handlers that look it up with
    // Child. The item order of this list matters too, since its index is compared with the style
    // codes.
    auto* style = Combo("Combo_SpectrumStyleAndPosition",
                        {"Waterfall only", "both / Plot  left", "both / Plot  right", "Spectrum Graph only", "3D Spectrum"});
    auto* trigger = Button("Btn_SpectrumTrigger", "more..");
    auto* channels = Button("Btn_SpectrumChannels", "Channels / Connections ...", "select input channel(s) in the circuit window");
    auto* clearLta = Button("Btn_ClearLongTermAvrg", "clr", "Clear the long-term spectrum average");
    // The trigger options themselves are on Spectrum (3); this button only leads there.
    connect(trigger, &QPushButton::clicked, this, [this] { SelectPage(QStringLiteral("TS_Spectrum3")); });
    connect(channels, &QPushButton::clicked, this, [] { ShowWindowByNumber(5, APP_SHOW_FOCUS); });
    // Acts at once and for both 0 and 1, whichever analyser is being edited; it neither waits for
    // an apply nor touches the configuration record.
    connect(clearLta, &QPushButton::clicked, this, [] {
        CLI_ResetLongTermAverage(0, 0);
        CLI_ResetLongTermAverage(1, 0);
    });
    // currentIndexChanged is also emitted when the program sets the index, so the handler must
    // stay quiet while updating_ is above zero. It keeps the "Show 3D spectrum" box on Spectrum
    // (4) in step with this list; the handler of that box does the reverse, and the raised counter
    // stops the two from answering each other.
    connect(style, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ > 0) return;
        ++updating_;
        Child<QCheckBox>("Chk_Show3DSpectrum")->setChecked(index == CFG_STYLE_3D);
        --updating_;
    });
    auto* trig1 = Check("Chk_TrigSpect1", "triggered Spectrum");
    // Mirrors the box to its twin on Spectrum (3). The clicked signal is emitted for the user's
    // clicks and not for setChecked, so the two handlers cannot set each other off in a loop. Only
    // this box has a store step; the twin is just shown, which is why the mirroring must not be
    // dropped.
    connect(trig1, &QCheckBox::clicked, this, [this](bool on) { Child<QCheckBox>("Chk_TrigSpect2")->setChecked(on); });
    auto* amplBar = Check("Chk_AmplBarVis", "+ amplitude bar");
    // The amplitude bar has a twin box as well, on Spectrum (2), tied in the same way:
    // Chk_AmplBarVis stores the field and the other one only follows.
    connect(amplBar, &QCheckBox::clicked, this, [this](bool on) { Child<QCheckBox>("Chk_AmplBarVis2")->setChecked(on); });

    auto* basics = Group("", {
        Row({Label("Show :"), style, Check("Chk_RotateSpectra", "Vertical Frequency Axis", ".. otherwise horizontal F-axis")}),
        Row({Check("Chk_AmplGrid", "Amplitude Grid (dB or %)"), Check("Chk_DoubleWidthLines", "double-width waterfall lines"),
             Check("Chk_NoWaterScroll", "non scrolling WF")}),
        Row({Check("Chk_OptWaterAverage", "optimum waterfall average",
                   "Take as many FFTs as possible, and add (average) them for a line of the spectrogram"),
             Check("Chk_OnePixelPerBin", "one pixel per FFT bin"), Check("Chk_PeakDetCursor", "peak detecting cursor")}),
        Row({amplBar, trig1, trigger, channels}),
        Row({Check("Chk_GraphMinMax", "emphasize MIN+MAX values", "emphasize MIN- and MAX-values in spectrum graph"),
             Label("Spectrum graph area (pix)"), Edit("Ed_SpecGraphArea"), Label("Maths:"),
             Combo("CB_SpectrumMaths", {"none", "CH1-CH2", "CH2-CH1"})}),
        Row({Check("Chk_PeakHoldInGraph", "peak holding graph,"), Label("hold time (s):"), Edit("Ed_SpPeakHoldTime"),
             Check("Chk_SpBargraph", "show spectrum as bargraph")}),
        Row({Check("Chk_SpMultiStrip", "multi strip WF,"), Label("pix/strip"), Edit("Ed_WfStripPixels")}),
        Row({Check("Chk_LongTermAvrg", "long-term average",
                   "show the average (over a selected spectrogram range) in the spectrum graph window"),
             clearLta, Label("half life (min):"),
             Edit("Ed_LTAvrgHalfLife", "half-value period for the long-term average in MINUTES, 0=no decay")}),
        Row({Check("Chk_ShowStationList", "show Radio Station List"),
             Check("Chk_Fscale_SplitterForSpectrum", "resize by dragging f-scale")}),
        Row({Check("Chk_ClearNonBufferedWF", "clear non-buffered WF area",
                   "clear the non-buffered area after repainting the spectrogram"),
             Check("Chk_DontRedrawWFAfterChangesInConfig", "don't redraw WF after modifying settings",
                   "clear the non-buffered area after repainting the spectrogram")}),
    });

    auto* gridAuto = Check("Chk_TimeGridAuto", "automatic");
    // An automatic interval leaves nothing to type, so the edit and its unit buttons are locked.
    // The toggled signal reports a change of state and not each setting of the box, so
    // ShowDisplayTabs works out the same lock again after filling the page.
    connect(gridAuto, &QCheckBox::toggled, this, [this](bool on) {
        for (const char* name : {"Ed_TimeGridInterval", "Rbtn_WaterTGrid_sec", "Rbtn_WaterTGrid_min"}) {
            Child<QWidget>(name)->setEnabled(!on);
        }
    });
    // An explicit button group makes sec and min exclusive between themselves, independent of
    // which parent widget the layout gives them.
    auto* gridUnits = new QButtonGroup(this);
    auto* gridSec = Radio("Rbtn_WaterTGrid_sec", "sec");
    auto* gridMin = Radio("Rbtn_WaterTGrid_min", "min");
    gridUnits->addButton(gridSec);
    gridUnits->addButton(gridMin);
    auto* timeGrid = Group(" Waterfall Time Grid", {
        Row({Check("Chk_TimeGrid", "enabled"), gridAuto, Label("Interval"), Edit("Ed_TimeGridInterval"), gridSec, gridMin}),
        Row({Label("Labels"), Combo("CB_TimeLabelType", {"no label", "seconds", "hour:minute", "hour:min:sec", "user defined : "}),
             Label("Style"), Combo("CB_TimeGridStyle", {"solid lines", "dotted lines", "small ticks"})}),
        Row({Label("user-defined time label format :"), Edit("Ed_TimeLabelUsedDefd", nullptr, 160)}),
        Row({Label("Source (expr)"), Edit("Ed_TimeGridSource", "Leave this expression blank to use the normal time value", 220)}),
    });

    auto* scrollUnits = new QButtonGroup(this);
    auto* ms = Radio("Rbtn_WaterScroll_ms", "ms");
    auto* sec = Radio("Rbtn_WaterScroll_sec", "sec");
    auto* min = Radio("Rbtn_WaterScroll_min", "min");
    for (QRadioButton* b : {ms, sec, min}) scrollUnits->addButton(b);
    // With the box checked, the interval is calculated from the overlap list next to it and the
    // edit above only displays the result; ShowAutoScrollState switches between the two modes.
    auto* autoScroll = Check("Chk_AutoScrollSpeed", "automatic:", "when checked, the scroll speed is defined by sampling rate and FFT size");
    auto* overlap = Combo("CB_WFScrollOverlap", {"50", "75", "87.5", "93.75"}, "amount of overlap between two consecutive FFTs");
    // The check state and the overlap are read from the screen by ShowAutoScrollState, so the user
    // sees the resulting interval before anything is applied.
    connect(autoScroll, &QCheckBox::clicked, this, [this] {
        if (updating_ == 0) ShowAutoScrollState();
    });
    // The activated signal comes from the user's choice only and not from setCurrentIndex, so
    // filling the page does not start a calculation through this path.
    connect(overlap, &QComboBox::activated, this, [this] {
        if (updating_ == 0) ShowAutoScrollState();
    });
    auto* scroll = Group(" Waterfall Scroll Interval", {
        Row({Edit("Ed_WaterfallScrollInterval"), ms, sec, min,
             Check("Chk_SmoothScroll", "smooth scroll, high CPU load", "turn this OFF on a laptop to save power !")}),
        Row({autoScroll, overlap, Label("% overlap")}),
    });

    auto* links = Wrap(Row({Link("Lab_MoreSpDisp", "More spectrum display settings on the next >>",
                                 [this] { SelectPage(QStringLiteral("TS_Spectrum2")); }),
                            Link("Label130", "and on the", [this] { SelectPage(QStringLiteral("TS_Spectrum2")); }),
                            Link("Lab_Link2RDF", "\"Radio Direction Finder\" tab    >>>",
                                 [this] { SelectPage(QStringLiteral("TS_CDF")); })}));

    const T_IntField timeGridBits = DispField<&T_DisplayConfig::WaterTimeGrid>;
    // Many boxes are single bits of this one field, and spectrum2Table_ works on the same field
    // through its own masks. A new box needs a bit that neither table uses yet.
    const T_IntField drawing = DispField<&T_DisplayConfig::DrawingOptions>;
    // The row for Ed_WaterfallScrollInterval stands at the end, after Chk_AutoScrollSpeed and
    // CB_WFScrollOverlap, because its show step calls ShowAutoScrollState, which reads these two
    // controls from the screen. Placed before them it would work with what the controls held
    // earlier.
    spectrum1Table_ = {
        CfgComboIndex("Combo_SpectrumStyleAndPosition", DispField<&T_DisplayConfig::SpectrumStyleNPos>, 5),
        CfgCheck("Chk_RotateSpectra", DispField<&T_DisplayConfig::SpectrumOrient>),
        CfgCheck("Chk_AmplGrid", DispField<&T_DisplayConfig::AmplitudeGrid>),
        {"Chk_DoubleWidthLines",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // The box knows two widths only: a stored width above 1 shows as checked, and storing
             // writes 2 for checked and 1 for unchecked.
             f->findChild<QCheckBox*>("Chk_DoubleWidthLines")->setChecked(s.Disp().WaterLineWidth > 1);
         },
         [](QWidget* f, const T_CfgDlgScope& s) { s.Disp().WaterLineWidth = Checked(f, "Chk_DoubleWidthLines") ? 2 : 1; }},
        {"Chk_NoWaterScroll",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // The box says "non scrolling", the opposite of the field, so it is checked for 0 and
             // the store step turns it round again.
             f->findChild<QCheckBox*>("Chk_NoWaterScroll")->setChecked(s.Disp().WaterScrollEnabled == 0);
         },
         [](QWidget* f, const T_CfgDlgScope& s) { s.Disp().WaterScrollEnabled = Checked(f, "Chk_NoWaterScroll") ? 0 : 1; }},
        CfgCheck("Chk_OptWaterAverage", DispField<&T_DisplayConfig::WaterfallAveraging>),
        CfgCheck("Chk_OnePixelPerBin", SectField<&T_DisplayChannelConfig::OnePixelPerBin>),
        CfgCheck("Chk_PeakDetCursor", UField<&T_UConfig::PeakDetCursor>),
        CfgCheck("Chk_AmplBarVis", DispField<&T_DisplayConfig::AmplitudeBar>),
        CfgCheckBit("Chk_TrigSpect1", AnaField<&T_AnalyserConfig::TrigOptions>, CFG_TRIG_SPECTRUM),
        CfgCheckBit("Chk_GraphMinMax", drawing, CFG_DRAW_EMPHASISE_MIN_MAX),
        CfgEditInt("Ed_SpecGraphArea", DispField<&T_DisplayConfig::SpecGraphArea>, 100),
        CfgComboIndex("CB_SpectrumMaths", DispField<&T_DisplayConfig::SpectrumMathOptions>, 3),
        CfgCheckBit("Chk_PeakHoldInGraph", drawing, CFG_DRAW_PEAK_HOLD),
        CfgEditDouble("Ed_SpPeakHoldTime", DispField<&T_DisplayConfig::PeakInterval>, "#0.#", T_CfgReader::Number, 0, true),
        CfgCheckBit("Chk_SpBargraph", drawing, CFG_DRAW_MULTICOLOUR_BARS),
        CfgCheckBit("Chk_SpMultiStrip", drawing, CFG_DRAW_MULTI_STRIP),
        CfgEditInt("Ed_WfStripPixels", DispField<&T_DisplayConfig::WaterStripPixels>, 100),
        CfgCheckBit("Chk_LongTermAvrg", drawing, CFG_DRAW_LONG_TERM_AVERAGE),
        CfgEditDouble("Ed_LTAvrgHalfLife", DispField<&T_DisplayConfig::LTAvrgHalfLife>, "#0.#", T_CfgReader::Number, 0, true),
        CfgCheckBit("Chk_ShowStationList", DispField<&T_DisplayConfig::FreqScaleOptions>, CFG_FREQ_SCALE_STATIONS),
        CfgCheckBit("Chk_Fscale_SplitterForSpectrum", DispField<&T_DisplayConfig::FreqScaleOptions>, 0x100),
        CfgCheckBit("Chk_ClearNonBufferedWF", drawing, CFG_DRAW_CLEAR_UNBUFFERED),
        CfgCheckBit("Chk_DontRedrawWFAfterChangesInConfig", drawing, CFG_DRAW_NO_REDRAW_ON_CHANGE),
        CfgCheckBit("Chk_TimeGrid", timeGridBits, CFG_TIME_GRID_ON),
        CfgCheckBit("Chk_TimeGridAuto", timeGridBits, CFG_TIME_GRID_AUTOMATIC),
        {"Ed_TimeGridInterval",
         [this](QWidget*, const T_CfgDlgScope& s) {
             const double seconds = s.Disp().TimeGridSeconds;
             // Intervals up to and including 300 s are shown in seconds, longer ones in whole
             // minutes. The 0.5 before the cast rounds to the nearest minute: 400 s is 6.67 min,
             // plus 0.5 gives 7.17, which is cut to 7.
             if (seconds > 300.0) {
                 Child<QRadioButton>("Rbtn_WaterTGrid_min")->setChecked(true);
                 Child<QLineEdit>("Ed_TimeGridInterval")->setText(QString::number(static_cast<int>(seconds / 60.0 + 0.5)));
             } else {
                 Child<QRadioButton>("Rbtn_WaterTGrid_sec")->setChecked(true);
                 Child<QLineEdit>("Ed_TimeGridInterval")->setText(CfgFormatFloat(seconds, "#0.#"));
             }
         },
         [this](QWidget*, const T_CfgDlgScope& s) {
             double value = CfgReadNumber(Child<QLineEdit>("Ed_TimeGridInterval")->text(), T_CfgReader::Number, 0.0);
             // Zero or a negative number leaves the stored interval as it was, so a time grid
             // without spacing never gets into the record from here. The test comes before the
             // conversion, as the unit does not change the sign.
             if (value <= 0.0) return;
             // The record holds seconds whatever unit is chosen: 2 with "min" selected is stored
             // as 120.
             if (Child<QRadioButton>("Rbtn_WaterTGrid_min")->isChecked()) value *= 60.0;
             s.Disp().TimeGridSeconds = value;
         }},
        CfgComboIndex("CB_TimeLabelType", DispField<&T_DisplayConfig::WaterTimeLabel>, 5),
        CfgEditText("Ed_TimeLabelUsedDefd", {[](const T_CfgDlgScope& s) { return s.Disp().UserTimeLabel; }, 80}),
        {"CB_TimeGridStyle",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // A style outside the three list entries leaves the selection alone instead of asking
             // the combo box for an item it does not have.
             if (s.Disp().TimeGridStyle >= 0 && s.Disp().TimeGridStyle <= 2) {
                 f->findChild<QComboBox*>("CB_TimeGridStyle")->setCurrentIndex(s.Disp().TimeGridStyle);
             }
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             const int index = f->findChild<QComboBox*>("CB_TimeGridStyle")->currentIndex();
             // An index of -1 means that nothing is selected; the stored style is then kept.
             if (index >= 0) s.Disp().TimeGridStyle = index;
         }},
        CfgEditText("Ed_TimeGridSource", {[](const T_CfgDlgScope& s) { return s.Disp().TimeGridSource; }, 80}),
        CfgCheck("Chk_SmoothScroll", DispField<&T_DisplayConfig::SmoothScroll>),
        CfgCheck("Chk_AutoScrollSpeed", DispField<&T_DisplayConfig::AutoScrollSpeed>),
        {"CB_WFScrollOverlap",
         [](QWidget* f, const T_CfgDlgScope& s) {
             const int code = s.Disp().AutoScrollOverlap;
             // The stored codes 2, 3 and 4 stand for items 1, 2 and 3; any other code selects the
             // first item, 50 %. Code 4, for example, gives index 3, the entry "93.75".
             f->findChild<QComboBox*>("CB_WFScrollOverlap")->setCurrentIndex(code >= 2 && code <= 4 ? code - 1 : 0);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             // Goes through the same conversion as the preview in ShowAutoScrollState, so the
             // interval shown before an apply rests on the code that is stored by it.
             s.Disp().AutoScrollOverlap = OverlapCodeFromCombo(f->findChild<QComboBox*>("CB_WFScrollOverlap")->currentIndex());
         }},
        {"Ed_WaterfallScrollInterval", [this](QWidget*, const T_CfgDlgScope&) { ShowAutoScrollState(); },
         [this](QWidget*, const T_CfgDlgScope& s) {
             auto* edit = Child<QLineEdit>("Ed_WaterfallScrollInterval");
             double seconds = CfgReadNumber(edit->text(), T_CfgReader::Interpreter, s.Disp().WaterScrollInterval);
             // The number is in the unit of the selected button and the record holds seconds: 100
             // with "ms" becomes 0.1, and 2 with "min" becomes 120. With "sec" neither line
             // applies.
             if (Child<QRadioButton>("Rbtn_WaterScroll_ms")->isChecked()) seconds *= 0.001;
             if (Child<QRadioButton>("Rbtn_WaterScroll_min")->isChecked()) seconds *= 60.0;
             // Written as a negated comparison so that a NaN is caught along with values that are
             // too small. The interval is raised to the lower limit of 0.5 ms, the edit turns red
             // and an apply error is set, but storing goes on with the limit instead of leaving
             // the old value.
             if (!(seconds >= 0.0005)) {
                 seconds = 0.0005;
                 CfgMarkBackground(edit, CFGDLG_LIGHT_RED);
                 SetApplyError("Suspicious waterfall scroll interval");
             }
             s.Disp().WaterScrollInterval = seconds;
         }},
    };
    return Page("TS_Spectrum1", {basics, timeGrid, scroll, links});
}

void TConfigDlg::ShowScrollInterval(double seconds)
{
    // Milliseconds are the unit for intervals up to 30 s; above that, seconds are used, and above
    // 300 s minutes. So 0.1 s appears as 100 ms, 45 s as 45 sec and 600 s as 10 min. The longest
    // range is tested first, since 600 also satisfies the test for 30.
    double shown = seconds * 1000.0;
    const char* unit = "Rbtn_WaterScroll_ms";
    if (seconds > 300.0) {
        shown = seconds / 60.0;
        unit = "Rbtn_WaterScroll_min";
    } else if (seconds > 30.0) {
        shown = seconds;
        unit = "Rbtn_WaterScroll_sec";
    }
    // The unit button and the number must be set together: the store step reads the number in the
    // unit of whichever button is checked.
    Child<QRadioButton>(unit)->setChecked(true);
    // Numbers above 30 are cut to an integer, not rounded, so 46.9 ms appears as 46. Smaller ones,
    // where the fraction carries more weight, keep decimals through the "#0.##" pattern.
    Child<QLineEdit>("Ed_WaterfallScrollInterval")
        ->setText(shown > 30.0 ? QString::number(static_cast<long long>(shown)) : CfgFormatFloat(shown, "#0.##"));
}

void TConfigDlg::ShowAutoScrollState()
{
    // Takes the mode from the box on the screen, not from the record, as the user may have changed
    // it without applying yet. The show step of the scroll interval row calls this too, after the
    // copy has set the box.
    const bool automatic = Child<QCheckBox>("Chk_AutoScrollSpeed")->isChecked();
    for (const char* name : {"Ed_WaterfallScrollInterval", "Rbtn_WaterScroll_ms", "Rbtn_WaterScroll_sec", "Rbtn_WaterScroll_min"}) {
        Child<QWidget>(name)->setEnabled(!automatic);
    }
    auto* overlap = Child<QComboBox>("CB_WFScrollOverlap");
    // A reference into the live configuration, not a copy: whatever is written through it takes
    // effect in the record, which is why the automatic branch has to put the values back.
    T_DisplayConfig& d = UConfig.Display[editedAnalyser_];
    if (automatic) {
        CfgMarkBackground(overlap, -1);
        // The interval the display would compute, without changing the record before apply.
        const int32_t savedOverlap = d.AutoScrollOverlap;
        const int32_t savedSpeed = d.AutoScrollSpeed;
        const double savedInterval = d.WaterScrollInterval;
        // SPECDISP_GetAutoLineInterval is given only the analyser number, so the overlap chosen on
        // the screen and the automatic flag have to reach it through the record. They are set just
        // before the call and restored just after it.
        d.AutoScrollOverlap = OverlapCodeFromCombo(overlap->currentIndex());
        d.AutoScrollSpeed = 1;
        const double seconds = SPECDISP_GetAutoLineInterval(editedAnalyser_);
        d.AutoScrollOverlap = savedOverlap;
        d.AutoScrollSpeed = savedSpeed;
        // The interval is put back as well, so that anything the calculation may have written
        // there does not outlast the preview.
        d.WaterScrollInterval = savedInterval;
        ShowScrollInterval(seconds);
    } else {
        // The overlap list is not locked in manual mode, it only turns silver, so the user can
        // still pick an overlap before checking the automatic box.
        CfgMarkBackground(overlap, CFGDLG_SILVER);
        // Manual mode shows the interval from the record, so unchecking the box replaces a
        // calculated number with the last stored one.
        ShowScrollInterval(d.WaterScrollInterval);
    }
}

// ---------------------------------------------------------------------------------------------
// .. (2)

QWidget* TConfigDlg::BuildSpectrum2Page()
{
    auto* unitPanel = Panel("Pnl_AmplUnit1", "dB");
    // The unit is only displayed here. Clicking it leads to the FFT settings page, where it is
    // chosen, and puts the focus on that list; the page is selected first so that the list is
    // visible when it gets the focus.
    connect(unitPanel, &QPushButton::clicked, this, [this] {
        SelectPage(QStringLiteral("TS_FFT_Settings"));
        Child<QWidget>("CB_FftOutUnit")->setFocus();
    });
    auto* offsetExpr = Edit("Ed_dBOffsetExpr", "expression for dB reference, updated every second", 160);
    // The same limit of 255 characters appears in EvaluateDbOffset and in the table row that
    // stores the expression, so the three should be changed together.
    offsetExpr->setMaxLength(255);
    // textChanged is emitted with every keystroke and also when the program sets the text. The
    // guard keeps the interpreter from running while updating_ is raised.
    connect(offsetExpr, &QLineEdit::textChanged, this, [this] {
        if (updating_ == 0) EvaluateDbOffset();
    });
    auto* offsetResult = Edit("Ed_dBOffsetResult");
    // Output only: EvaluateDbOffset writes the calculated value here, and no table row stores it.
    offsetResult->setReadOnly(true);
    auto* range = Group("Amplitude Range && Spectrogram Options", {
        Row({Label("Range"), Edit("Ed_AmplMin"), Label("-"), Edit("Ed_AmplMax"), unitPanel}),
        Row({Label("Offset"), offsetExpr, Label("(expression)"), Label("->"), offsetResult, Label("(calculated)"),
             Label("dB", "Lab_AmplUnit2")}),
        Row({Check("Chk_IndividualChannelSettings", "individual range/contrast/brightness per chnl",
                   "uncheck to use same range, colour palette, and contrast/brightness control for both spectrum "
                   "analyser channels")}),
        Row({Label("Visual AGC"), Combo("Cb_VisualAGCMode", {"off", "slow", "medium", "fast"}), Label("Ref:"),
             Edit("Ed_VisualAGCRef", "AGC reference value for the noise level"), Label("dB")}),
    });
    auto* axis = Group("Options for the Frequency Axis", {
        Row({Check("Chk_FreqGridGraph", "grid in graph"), Check("Chk_FreqGridDotted", "... dotted"),
             Check("Chk_FreqGridWater", "grid in waterfall"), Check("Chk_MirrorForLSB", "LSB mirror")}),
        Row({Check("Chk_LogFreqScale", "Logarithmic"), Check("Chk_SplitFreqScale", "Split frequency scale"),
             Label("Frequency scale style"), Combo("CB_FreqScaleStyle", {"Classic", "Ruler"})}),
        Row({Check("Chk_FScaleOtherSide", "place freq scale on \"other\" side"), Label("Fixed size (0=auto)"),
             Edit("Ed_FScaleSize"), Label("pixel")}),
        Row({Label("Radio Freq Offset [Hz]"),
             Edit("Ed_RadioFreqOffset", "additional frequency offset, added for display on the frequency scale", 120)}),
    });
    auto* bar2 = Check("Chk_AmplBarVis2", "visible");
    // The other half of the amplitude bar pair. Without this handler a click here would be lost at
    // the next apply, because the table row of this box has no store step.
    connect(bar2, &QCheckBox::clicked, this, [this](bool on) { Child<QCheckBox>("Chk_AmplBarVis")->setChecked(on); });
    auto* bar = Group("Amplitude bar (in spectrogram)", {
        Row({bar2, Label("size (pix):"), Edit("Ed_AmplBarSize"), Label("display range:"), Edit("Ed_AmplBarRange"),
             Label("% of full ADC swing"), Check("Chk_AmplBarScale", "with scale")}),
        Row({Label("Show channels from watch-window:"),
             Edit("Ed_AmplBarChnsFromWatchWindow",
                  "enter the *channel numbers* from the watch/plot window which shall be plotted in the amplitude bar, too",
                  120),
             Label("See also:"), Link("Lab_Link2AmplCalib", "amplitude calibration", [this] {
                 SelectPage(QStringLiteral("TS_System"), QStringLiteral("TS_AdcInput"));
             })}),
    });
    auto* stereo = Check("Chk_StereoColorWaterfall", "\"stereo-color\" waterfall for dual input",
                         "left channel adds green, right channel adds red");
    auto* special = Group("Special display options", {
        Row({stereo, Check("Chk_LabelledDiagrams", "show labels like Ch1, Ch2, Correlation")}),
        Row({Check("Chk_ShowCorrelation", "show correlation"), Check("Chk_TimeReassigned", "TIME-reassigned spectrogram display"),
             Check("Chk_FrequencyReassigned", "FREQUENCY-reassigned display")}),
        Row({Check("Chk_RemoteSpectrum", "show REMOTE spectrum (via CI-V)", "show spectrum received via CI-V (for IC-7300 & Co)"),
             Link("Lab_MoreCorrel", "... more", [this] { SelectPage(QStringLiteral("TS_Spectrum4")); })}),
    });
    QList<QWidget*> widths;
    // The position in these lists is the index used by the handler below: 0 to 3 are the channels,
    // and 4 is the correlogram although its edit is called Ed_Ch5Width. The two lists must keep
    // the same order.
    static const char* const kWidthEdits[] = {"Ed_Ch1Width", "Ed_Ch2Width", "Ed_Ch3Width", "Ed_Ch4Width", "Ed_Ch5Width"};
    static const char* const kWidthLabels[] = {"Ch1", "Ch2", "Ch3", "Ch4", "Correlation"};
    auto* widthRow = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* edit = Edit(kWidthEdits[i], nullptr, 40);
        // Typed widths act at once: the waterfall is laid out anew while the user types.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (updating_ > 0) return;
            // Writes straight into the live configuration, so the widths do not wait for an apply,
            // and their table row needs no store step.
            T_DisplayConfig& d = UConfig.Display[editedAnalyser_];
            const int32_t value = CfgReadInt(text, 0);
            if (i < 4) {
                d.SplitFreqPercent[i] = value;
            } else {
                d.CorrelogramWidthPercent = value;
            }
            SPECDISP_RequestWaterfallRestart(0);
        });
        widthRow->addWidget(Label(kWidthLabels[i]));
        widthRow->addWidget(edit);
    }
    auto* widthHelp = Button("Btn_HelpOnSpectrumDisplayWidths", "?");
    connect(widthHelp, &QPushButton::clicked, this, [] { HELP_ShowTopic(172); });
    widthRow->addWidget(widthHelp);
    widthRow->addStretch(1);
    auto* widthGroup = Group("Spectrum display widths [percent along freq.-scale]", {widthRow});
    auto* links = Wrap(Row({Link("Lab_Link2Spec1", "<<< Basic display settings on the previous tab",
                                 [this] { SelectPage(QStringLiteral("TS_Spectrum1")); }),
                            nullptr,
                            Link("Lab_Link2Spec3", "Spectrum Colours and Trigger Options >>>",
                                 [this] { SelectPage(QStringLiteral("TS_Spectrum3")); })}));

    const T_IntField drawing = DispField<&T_DisplayConfig::DrawingOptions>;
    spectrum2Table_ = {
        CfgCheck("Chk_IndividualChannelSettings", DispField<&T_DisplayConfig::ChnIndividualContrast>),
        {"Ed_AmplMin",
         [this](QWidget*, const T_CfgDlgScope& s) {
             // This one row fills both edits of the range, and its store step reads both, because
             // the limits can only be checked as a pair. That is why Ed_AmplMax has no row of its
             // own.
             Child<QLineEdit>("Ed_AmplMin")->setText(CfgFormatFloat(s.Sect().AmplMin, "%lg"));
             Child<QLineEdit>("Ed_AmplMax")->setText(CfgFormatFloat(s.Sect().AmplMax, "%lg"));
         },
         [this](QWidget*, const T_CfgDlgScope& s) {
             auto* minEdit = Child<QLineEdit>("Ed_AmplMin");
             auto* maxEdit = Child<QLineEdit>("Ed_AmplMax");
             const double lo = CfgReadNumber(minEdit->text(), T_CfgReader::Interpreter, s.Disp().Section[0].AmplMin);
             const double hi = CfgReadNumber(maxEdit->text(), T_CfgReader::Interpreter, s.Disp().Section[0].AmplMax);
             // The upper limit must be truly greater, so an equal pair such as 0 and 0 is rejected
             // too. The negated form also catches a NaN in either limit. Both edits are marked
             // because the fault cannot be pinned on one of them.
             if (!(hi > lo)) {
                 CfgMarkBackground(minEdit, CFGDLG_LIGHT_RED);
                 CfgMarkBackground(maxEdit, CFGDLG_LIGHT_RED);
                 AddMessage(QStringLiteral("Error: illegal amplitude- (or magnitude-) range !"));
                 SetApplyError("Bad amplidude or magnitude range for the spectrum display");
             }
             // A shared range goes to both channels' sections.
             if (s.Disp().ChnIndividualContrast != 0 || s.Channel == CFG_DISPLAY_SECTION_CORRELOGRAM) {
                 s.Sect().AmplMin = lo;
                 s.Sect().AmplMax = hi;
             } else {
                 for (int section : {0, 1}) {
                     s.Disp().Section[section].AmplMin = lo;
                     s.Disp().Section[section].AmplMax = hi;
                 }
             }
         }},
        CfgEditText("Ed_dBOffsetExpr", {[](const T_CfgDlgScope& s) { return s.Disp().UserDbOffset; }, 255}),
        CfgComboIndex("Cb_VisualAGCMode", SectField<&T_DisplayChannelConfig::VisualAGCMode>, 4),
        CfgEditDouble("Ed_VisualAGCRef", SectField<&T_DisplayChannelConfig::VisualAGCRef>, "##0", T_CfgReader::Interpreter, -100),
        CfgCheck("Chk_FreqGridGraph", DispField<&T_DisplayConfig::FrequencyGrid>),
        {"Chk_FreqGridDotted",
         [](QWidget* f, const T_CfgDlgScope& s) {
             f->findChild<QCheckBox*>("Chk_FreqGridDotted")->setChecked((s.Disp().FreqGridStyle & CFG_FREQ_GRID_DOTTED) != 0);
         },
         [](QWidget* f, const T_CfgDlgScope& s) { s.Disp().FreqGridStyle = Checked(f, "Chk_FreqGridDotted") ? 1 : 0; }},
        CfgCheck("Chk_FreqGridWater", DispField<&T_DisplayConfig::WaterFreqGrid>),
        CfgCheck("Chk_MirrorForLSB", DispField<&T_DisplayConfig::SpectrumMirror>),
        CfgCheck("Chk_LogFreqScale", DispField<&T_DisplayConfig::LogFreqScale>),
        CfgCheck("Chk_SplitFreqScale", DispField<&T_DisplayConfig::SplitFreqScale>),
        {"CB_FreqScaleStyle",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // The masked bit is used directly as the list index, which works as long as the mask
             // has the value 1: 0 selects "Classic" and 1 "Ruler". With a mask of another value
             // the result would have to be turned into 0 or 1 first.
             f->findChild<QComboBox*>("CB_FreqScaleStyle")->setCurrentIndex(s.Disp().FreqScaleOptions & CFG_FREQ_SCALE_RULER);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             // The station list, the draggable scale and the "other side" option are further bits
             // of this field. So it is read, changed in one bit and written back, never assigned
             // as a whole; the helper works on an unsigned value, hence the local copy.
             auto bits = static_cast<uint32_t>(s.Disp().FreqScaleOptions);
             CFG_SetOrClearBits(f->findChild<QComboBox*>("CB_FreqScaleStyle")->currentIndex() == 1, &bits, CFG_FREQ_SCALE_RULER);
             s.Disp().FreqScaleOptions = static_cast<int32_t>(bits);
         }},
        CfgCheckBit("Chk_FScaleOtherSide", DispField<&T_DisplayConfig::FreqScaleOptions>, 0x10),
        CfgEditInt("Ed_FScaleSize", DispField<&T_DisplayConfig::FreqScaleFixedSize>, 0),
        CfgEditDouble("Ed_RadioFreqOffset", DispField<&T_DisplayConfig::FreqOffset>, "0.0#####", T_CfgReader::Interpreter, 0),
        {"Chk_AmplBarVis2",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // Shown from the same field as Chk_AmplBarVis. There is deliberately one writer only,
             // so the row has no store step.
             f->findChild<QCheckBox*>("Chk_AmplBarVis2")->setChecked(s.Disp().AmplitudeBar != 0);
         },
         nullptr},
        CfgEditInt("Ed_AmplBarSize", DispField<&T_DisplayConfig::AmplitudeBarSize>, 50),
        CfgEditDouble("Ed_AmplBarRange", DispField<&T_DisplayConfig::AmplitudeBarRange>, "%lg", T_CfgReader::Interpreter, 0, true),
        CfgCheckBit("Chk_AmplBarScale", DispField<&T_DisplayConfig::AmplitudeBarOpts>, CFG_AMPL_BAR_SCALE),
        {"Ed_AmplBarChnsFromWatchWindow",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // The field is a bit mask, while the user sees and types a list of channel numbers.
             // The two helpers convert between these forms, and the buffer has the size that
             // belongs to the number list.
             char text[CFG_NUMBER_LIST_SIZE];
             CFG_BitsToNumberList(static_cast<uint32_t>(s.Disp().AmplBarShowChannelsFromWatchWindow), text);
             f->findChild<QLineEdit*>("Ed_AmplBarChnsFromWatchWindow")->setText(QString::fromLatin1(text));
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             // Kept in a variable so that the pointer from constData stays valid during the
             // conversion.
             const QByteArray text = f->findChild<QLineEdit*>("Ed_AmplBarChnsFromWatchWindow")->text().toLatin1();
             s.Disp().AmplBarShowChannelsFromWatchWindow = static_cast<int32_t>(CFG_NumberListToBits(text.constData()));
         }},
        CfgCheckBit("Chk_StereoColorWaterfall", drawing, CFG_DRAW_STEREO_COLOURS),
        CfgCheckBit("Chk_LabelledDiagrams", drawing, CFG_DRAW_LABEL_DIAGRAMS),
        CfgCheck("Chk_ShowCorrelation", DispField<&T_DisplayConfig::CorrelogramVisible>),
        CfgCheckBit("Chk_TimeReassigned", DispField<&T_DisplayConfig::ReassignmentFlags>, 0x2),
        CfgCheckBit("Chk_FrequencyReassigned", DispField<&T_DisplayConfig::ReassignmentFlags>, 0x1),
        {"Chk_RemoteSpectrum",
         [](QWidget* f, const T_CfgDlgScope&) {
             // Ignores the scope: this setting belongs to the rig control flags and to the first
             // section of analyser 0, whichever analyser is being edited. It is held in two
             // places, and either one is enough to show the box as checked.
             f->findChild<QCheckBox*>("Chk_RemoteSpectrum")
                 ->setChecked((UConfig.RigControlFlags & CFG_RIGCTRL_REMOTE_SPECTRUM) != 0 ||
                              UConfig.Display[0].Section[0].SpectrumSource == 1);
         },
         [](QWidget* f, const T_CfgDlgScope&) {
             const bool on = Checked(f, "Chk_RemoteSpectrum");
             auto bits = static_cast<uint32_t>(UConfig.RigControlFlags);
             // Both places are written from the one box, so they agree after an apply. Only the
             // one flag is changed; the rest of RigControlFlags stays.
             CFG_SetOrClearBits(on, &bits, CFG_RIGCTRL_REMOTE_SPECTRUM);
             UConfig.RigControlFlags = static_cast<int32_t>(bits);
             UConfig.Display[0].Section[0].SpectrumSource = on ? 1 : 0;
         }},
        {"Ed_Ch1Width",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // One row fills all five width edits; i = 0 gives the name "Ed_Ch1Width". There is no
             // store step, as the values were already written to the record while the user typed.
             for (int i = 0; i < 4; ++i) {
                 f->findChild<QLineEdit*>(QStringLiteral("Ed_Ch%1Width").arg(i + 1))->setText(QString::number(s.Disp().SplitFreqPercent[i]));
             }
             f->findChild<QLineEdit*>("Ed_Ch5Width")->setText(QString::number(s.Disp().CorrelogramWidthPercent));
         },
         nullptr},
    };
    return Page("TS_Spectrum2", {range, axis, bar, special, widthGroup, links});
}

void TConfigDlg::EvaluateDbOffset()
{
    const QByteArray text = Child<QLineEdit>("Ed_dBOffsetExpr")->text().left(255).toUtf8();
    // Stays 0 for an empty text or when no interpreter context is to be had, so the result field
    // then shows zero instead of an old number.
    double value = 0.0;
    if (!text.isEmpty()) {
        T_CLI_Context* context = CLI_GetContext(6, text.constData());
        if (context != nullptr) {
            CLI_EvalDouble(context, &value);
            // The context is released in the same block that obtained it, after the evaluation and
            // only if there was one. The text it was created from lives until the end of the
            // method.
            CLI_ReleaseContext(context);
        }
    }
    Child<QLineEdit>("Ed_dBOffsetResult")->setText(CfgFormatFloat(value, "###0.#"));
}

// ---------------------------------------------------------------------------------------------
// .. (3)

void TConfigDlg::ShowFontPanel(TColorButton* panel, const char* name, int size, int style, bool sizeWord)
{
    QFont font(QString::fromUtf8(name));
    // Qt does not accept a point size of zero or less, so such a size leaves the font at its
    // default size. The caption below still shows the number that was passed in.
    if (size > 0) font.setPointSize(size);
    // The reverse of StyleBitsOf: a style of 3 gives bold and italic without underline.
    font.setBold((style & 1) != 0);
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    panel->setFont(font);
    // The font panel for the 3D spectrum asks for the form "name, size=10"; the others get "name,
    // 10 pt". The caption uses the name as passed in, even if Qt has to display a substitute for a
    // font that is not installed.
    panel->setText(sizeWord ? QStringLiteral("%1, size=%2").arg(QString::fromUtf8(name)).arg(size)
                            : QStringLiteral("%1, %2 pt").arg(QString::fromUtf8(name)).arg(size));
}

bool TConfigDlg::ChooseFont(TColorButton* panel, bool /*blackColour*/)
{
    // Changes the panel only. The panel's own font is where the choice is kept until a store step
    // reads it, so the dialog opens with it as well. On cancel the panel stays as it was and the
    // caller gets false, which keeps it from applying anything.
    QFontDialog dialog(panel->font(), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont font = dialog.selectedFont();
    panel->setFont(font);
    panel->setText(QStringLiteral("%1, %2 pt").arg(font.family()).arg(font.pointSize()));
    return true;
}

QWidget* TConfigDlg::BuildSpectrum3Page()
{
    auto* colours = new QGridLayout;
    int n = 0;
    for (const T_ColourPanelDef& def : kColourPanels) {
        auto* panel = Panel(def.Control, def.Caption);
        // The chosen colour stays on the panel and reaches the record through the panel's row in
        // spectrum3Table_; cancelling the dialog changes nothing.
        connect(panel, &QPushButton::clicked, this, [this, panel, def] {
            if (updating_ > 0) return;
            int32_t colour = panel->BackColor();
            if (ChooseColour(this, QString::fromUtf8(def.Title), &colour)) ShowPanelColour(panel, colour);
        });
        colours->addWidget(panel, n / 3, n % 3);
        ++n;
    }
    // The two text panels: the caption is the text colour, the face its background.
    struct TextPanel {
        const char* Control;
        const char* Caption;
        const char* TextTitle;
        const char* BackTitle;
    };
    // The entries are temporaries that live only as long as the loop, so the click handler must
    // capture the definition by value. A captured reference would dangle by the time the panel is
    // clicked.
    for (const TextPanel& def : {TextPanel{"Pnl_WaterLabelTextColor", "Wf. Label Text", "Colour of LABEL TEXT", "Colour of LABEL BACKGND"},
                                 TextPanel{"Pnl_CursorTextColor", "Cursor Text", "Colour of CURSOR TEXT", "Colour of CURSOR BACKGND"}}) {
        auto* panel = Panel(def.Control, def.Caption);
        connect(panel, &QPushButton::clicked, this, [this, panel, def] {
            if (updating_ > 0) return;
            int32_t text = panel->ForeColor();
            // Two dialogs follow each other, the text colour first. Cancelling this one leaves the
            // panel untouched; cancelling the second one still keeps the new text colour.
            if (!ChooseColour(this, QString::fromUtf8(def.TextTitle), &text)) return;
            panel->SetForeColor(text);
            int32_t back = panel->BackColor();
            // Text and background of the same colour would make the text invisible, so the second
            // dialog starts from a contrasting colour instead. The test is repeated after the
            // dialog, as the user may pick the text colour again.
            if (back == text) back = static_cast<int32_t>(GRAF_ContrastTextColor(static_cast<uint32_t>(text)));
            if (ChooseColour(this, QString::fromUtf8(def.BackTitle), &back)) {
                if (back == text) back = static_cast<int32_t>(GRAF_ContrastTextColor(static_cast<uint32_t>(text)));
            }
            panel->SetBackColor(back);
        });
        // The counter runs on from the loop above: with 16 colour panels placed, these two get the
        // numbers 16 and 17, which is row 5, columns 1 and 2.
        colours->addWidget(panel, n / 3, n % 3);
        ++n;
    }
    auto* penRow = Row({Label("width:"), Edit("Ed_PenWidth", nullptr, 40), Label("pixel"),
                        Check("Chk_WaterLabelTransparent", "transparent"), Check("Chk_CursorTextTransparent", "transparent"),
                        Check("Chk_SpectrumGridTransparent", "transparent")});
    auto* colourGroup = Group("Display Colours / Pens", {colours, penRow});

    // The font panels start without a caption; ShowFontPanel writes name and size on them when the
    // page is filled from the record.
    auto* scaleFont = Panel("Pnl_ScaleFont", "", "font used for the frequency scale(s)");
    auto* waterFont = Panel("Pnl_WaterFont", "", "font for labels in the waterfall");
    auto* gridFont = Panel("Pnl_SpecGraphGrid", "", "font for amplitude scale in the spectrum graph");
    // A font taken for the scale, the graph or the waterfall applies the whole dialog at once
    // (a style alone, bold or italic, counts as a new font).
    connect(scaleFont, &QPushButton::clicked, this, [this, scaleFont] {
        if (updating_ == 0 && ChooseFont(scaleFont, false)) ApplyControls(editedAnalyser_, editedChannel_);
    });
    connect(gridFont, &QPushButton::clicked, this, [this, gridFont] {
        if (updating_ == 0 && ChooseFont(gridFont, true)) ApplyControls(editedAnalyser_, editedChannel_);
    });
    connect(waterFont, &QPushButton::clicked, this, [this, waterFont] {
        if (updating_ > 0 || !ChooseFont(waterFont, false)) return;
        // The font's colour is the label text colour; Qt's font dialog has none, so the
        // panel's text colour stays and is stored now.
        UConfig.Display[editedAnalyser_].WaterLabelTextColor = waterFont->ForeColor();
        // The label text panel has to take the colour over too. Its table row writes
        // WaterLabelTextColor from that panel, so with a different colour there the apply on the
        // next line would overwrite what was just stored.
        Child<TColorButton>("Pnl_WaterLabelTextColor")->SetForeColor(waterFont->ForeColor());
        ApplyControls(editedAnalyser_, editedChannel_);
    });
    auto* fonts = Group("Fonts", {Row({Label("Freq.scale"), scaleFont}), Row({Label(" Waterfall"), waterFont}),
                                  Row({Label("Spectrum graph"), gridFont}),
                                  Row({Link("Lab_LinkSpec3To2", "<<< more display settings on previous tab",
                                            [this] { SelectPage(QStringLiteral("TS_Spectrum2")); })})});

    auto* trig2 = Check("Chk_TrigSpect2", "triggered spectrum");
    // Passes the click on to Chk_TrigSpect1, the box that stores the trigger flag.
    connect(trig2, &QCheckBox::clicked, this, [this](bool on) { Child<QCheckBox>("Chk_TrigSpect1")->setChecked(on); });
    auto* reset = Button("Btn_ResetTrigAverages", "Reset", "Reset average buffers for all spectrogram lines");
    // The reset is done through the scaling call with a factor of 0.0, for 0 as well as 1, and
    // takes effect without an apply.
    connect(reset, &QPushButton::clicked, this, [] {
        SPECDISP_ScaleTriggeredAverage(0, 0.0);
        SPECDISP_ScaleTriggeredAverage(1, 0.0);
    });
    auto* trigger = Group("Options for Triggered Spectrogram", {
        Row({Label("The trigger input can be configured in the"),
             Link("Lab_LinkToCircuit1", "circuit window", OpenCircuitTriggerMenu),
             Label("(set source, level, threshold, ..)")}),
        Row({trig2, Label("controls :"), Combo("CB_SpecTrigCtrl", {"one LINE in spectrogram", "one SWEEP of spectrogram"})}),
        Row({Label("Averages (one per line) :"), Edit("Ed_SpecTrigAvrg", nullptr, 50), reset}),
    });

    // Unlike the other three tables, which are assigned as a whole, this one is appended to. The
    // page must therefore be built only once per dialog, or each row would be there twice.
    for (const T_ColourPanelDef& def : kColourPanels) spectrum3Table_.push_back(CfgColourPanel(def.Control, def.Field));
    spectrum3Table_.insert(spectrum3Table_.end(), {
        {"Pnl_WaterLabelTextColor",
         [](QWidget* f, const T_CfgDlgScope& s) {
             auto* p = f->findChild<TColorButton*>("Pnl_WaterLabelTextColor");
             int32_t back = s.Disp().WaterLabelBkgndColor;
             // Equal stored colours are shown with a contrasting background. Showing does not
             // change the record, but the store step reads the panel, so the replacement is saved
             // at the next apply.
             if (back == s.Disp().WaterLabelTextColor) {
                 back = static_cast<int32_t>(GRAF_ContrastTextColor(static_cast<uint32_t>(back)));
             }
             p->SetForeColor(s.Disp().WaterLabelTextColor);
             p->SetBackColor(back);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             auto* p = f->findChild<TColorButton*>("Pnl_WaterLabelTextColor");
             s.Disp().WaterLabelTextColor = p->ForeColor();
             s.Disp().WaterLabelBkgndColor = p->BackColor();
         }},
        {"Pnl_CursorTextColor",
         [](QWidget* f, const T_CfgDlgScope& s) {
             auto* p = f->findChild<TColorButton*>("Pnl_CursorTextColor");
             p->SetForeColor(s.Disp().CursorTextColor);
             p->SetBackColor(s.Disp().CursorBkgndColor);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             auto* p = f->findChild<TColorButton*>("Pnl_CursorTextColor");
             s.Disp().CursorTextColor = p->ForeColor();
             s.Disp().CursorBkgndColor = p->BackColor();
         }},
        CfgEditInt("Ed_PenWidth", DispField<&T_DisplayConfig::PenWidth>, 1),
        CfgCheck("Chk_WaterLabelTransparent", DispField<&T_DisplayConfig::WaterLabelTransparent>),
        CfgCheckBit("Chk_CursorTextTransparent", UField<&T_UConfig::ReadCursorOpts>, CFG_CURSOR_OPAQUE_TEXT, true),
        {"Pnl_ScaleFont",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // The record holds only name and size for this font, so the style is passed as 0.
             ShowFontPanel(f->findChild<TColorButton*>("Pnl_ScaleFont"), s.Disp().ScaleFontName, s.Disp().ScaleFontSize, 0, false);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             const QFont font = f->findChild<TColorButton*>("Pnl_ScaleFont")->font();
             // The family name is copied with a limit of 40, which must not exceed the size of the
             // name field in the record. The other font rows on these pages use the same limit.
             CfgCopyText(s.Disp().ScaleFontName, font.family(), 40);
             s.Disp().ScaleFontSize = font.pointSize();
         }},
        {"Pnl_WaterFont",
         [](QWidget* f, const T_CfgDlgScope& s) {
             auto* p = f->findChild<TColorButton*>("Pnl_WaterFont");
             ShowFontPanel(p, s.Disp().WaterLabelFontName, s.Disp().WaterLabelFontSize, 0, false);
             // The panel previews the labels in their own colours. The text colour set here is
             // also what the panel's click handler later stores as WaterLabelTextColor.
             p->SetForeColor(s.Disp().WaterLabelTextColor);
             p->SetBackColor(s.Disp().WaterLabelBkgndColor);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             const QFont font = f->findChild<TColorButton*>("Pnl_WaterFont")->font();
             CfgCopyText(s.Disp().WaterLabelFontName, font.family(), 40);
             s.Disp().WaterLabelFontSize = font.pointSize();
         }},
        {"Pnl_SpecGraphGrid",
         [](QWidget* f, const T_CfgDlgScope& s) {
             auto* p = f->findChild<TColorButton*>("Pnl_SpecGraphGrid");
             // One field holds the font style and the transparent flag. The mask takes out the
             // style bits for the panel, and the flag goes to its check box below, which is why
             // that box has no row of its own.
             ShowFontPanel(p, s.Disp().SpectrumGridFontName, s.Disp().SpectrumGridFontSize,
                           s.Disp().SpectrumGridFontStyle & CFG_GRID_FONT_STYLE_BITS, false);
             p->SetBackColor(s.Disp().SpectrumBgColor);
             p->SetForeColor(s.Disp().SpectrumGridColor);
             f->findChild<QCheckBox*>("Chk_SpectrumGridTransparent")
                 ->setChecked((s.Disp().SpectrumGridFontStyle & CFG_GRID_FONT_TRANSPARENT) != 0);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             const QFont font = f->findChild<TColorButton*>("Pnl_SpecGraphGrid")->font();
             CfgCopyText(s.Disp().SpectrumGridFontName, font.family(), 40);
             s.Disp().SpectrumGridFontSize = font.pointSize();
             // Written as a whole from both sources, as the show step took it apart: bold and
             // italic with the box checked gives 3 combined with the transparent flag.
             s.Disp().SpectrumGridFontStyle =
                 StyleBitsOf(font) | (Checked(f, "Chk_SpectrumGridTransparent") ? CFG_GRID_FONT_TRANSPARENT : 0);
         }},
        {"Chk_TrigSpect2",
         [](QWidget* f, const T_CfgDlgScope& s) {
             // Show only: the flag is stored by Chk_TrigSpect1 in spectrum1Table_.
             f->findChild<QCheckBox*>("Chk_TrigSpect2")->setChecked((s.Ana().TrigOptions & CFG_TRIG_SPECTRUM) != 0);
         },
         nullptr},
        {"CB_SpecTrigCtrl",
         [](QWidget* f, const T_CfgDlgScope& s) {
             f->findChild<QComboBox*>("CB_SpecTrigCtrl")->setCurrentIndex((s.Ana().TrigOptions & CFG_TRIG_SWEEP) != 0 ? 1 : 0);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             // TrigOptions also carries the flag that switches the triggered spectrum on, which
             // another table stores. Changing a single bit here lets the two steps run in either
             // order without undoing each other.
             auto bits = static_cast<uint32_t>(s.Ana().TrigOptions);
             CFG_SetOrClearBits(f->findChild<QComboBox*>("CB_SpecTrigCtrl")->currentIndex() == 1, &bits, CFG_TRIG_SWEEP);
             s.Ana().TrigOptions = static_cast<int32_t>(bits);
         }},
        CfgEditInt("Ed_SpecTrigAvrg", AnaField<&T_AnalyserConfig::TriggeredAverages>, 0),
    });
    return Page("TS_Spectrum3", {colourGroup, fonts, trigger});
}

// ---------------------------------------------------------------------------------------------
// .. (4)

QWidget* TConfigDlg::BuildSpectrum4Page()
{
    auto* show3d = Check("Chk_Show3DSpectrum", "Show 3D spectrum");
    connect(show3d, &QCheckBox::clicked, this, [this](bool on) {
        if (updating_ > 0) return;
        // Setting the style list below emits its change signal. With the counter raised, that
        // handler returns at once instead of setting this box again.
        ++updating_;
        const int stored = UConfig.Display[editedAnalyser_].SpectrumStyleNPos;
        // Checking the box selects the 3D style. Unchecking returns to the style in the record, or
        // to the plain waterfall if the record itself says 3D. The double remainder folds any
        // other number into the five list entries, negative ones included: 7 gives 2, and -2 gives
        // 3. The list is what gets stored, so this box needs no store step.
        Child<QComboBox>("Combo_SpectrumStyleAndPosition")
            ->setCurrentIndex(on ? CFG_STYLE_3D : (stored == CFG_STYLE_3D ? CFG_STYLE_WATERFALL_ONLY : ((stored % 5) + 5) % 5));
        --updating_;
    });
    auto* tdFont = Panel("Pnl_3DScaleFont", "");
    // Unlike the three fonts on Spectrum (3), a new font here does not apply the dialog at once;
    // it waits on the panel for the next store.
    connect(tdFont, &QPushButton::clicked, this, [this, tdFont] {
        if (updating_ == 0) ChooseFont(tdFont, false);
    });
    auto* threeD = Group("3D spectrum display options", {
        Row({show3d, Label("Options:")}),
        Row({Label("Time axis:"), Combo("CB_3DTimeLabels", {"no label", "0.. N seconds (fixed)", "hour:minute", "hour:min:sec"})}),
        Row({Check("Chk_3DAmplitudeGrid", "amplitude grid"), Check("Chk_3DScrollLeft", "scroll LEFT (not right)"),
             Check("Chk_3DHideMainFreqScale", "Hide main frequency scale (2D)", ".. when displaying 3D spectrum")}),
        Row({Label("Font:"), tdFont}),
        Row({Label("Options on other tabs which apply to the 3D-\nspectrum display are mentioned in the manual !")}),
    });
    auto* misc = Group("Miscellaneous", {Row({Label("Processing speed when not synch'd\nby soundcard (both ADC+DAC passive) :"),
                                              Edit("Ed_FreeRunningSpeed", nullptr, 50), Label("% of real-time proc. speed")})});
    auto* cursor = Group("String expression for readout-cursor",
                         {Row({Edit("Ed_CursorExpression1", "typically used to show the TIME of a spectrum in the spectrogram", 400)})});
    auto* correl = Group("Correlogram", {Row({Check("Chk_CorrelLimitFreq", "limit frequency range to"), Edit("Ed_CorrelFmin"),
                                              Label("..."), Edit("Ed_CorrelFmax"), Label("Hz")})});
    const T_IntField td = DispField<&T_DisplayConfig::TDDisplayOptions>;
    // The free-running speed and the cursor expression are fields of UConfig itself, so these two
    // rows show and store the same value whichever analyser is being edited.
    spectrum4Table_ = {
        {"Chk_Show3DSpectrum",
         [](QWidget* f, const T_CfgDlgScope& s) {
             f->findChild<QCheckBox*>("Chk_Show3DSpectrum")->setChecked(s.Disp().SpectrumStyleNPos == CFG_STYLE_3D);
         },
         nullptr},
        CfgComboIndex("CB_3DTimeLabels", DispField<&T_DisplayConfig::TDTimeLabel>, 4),
        CfgCheckBit("Chk_3DAmplitudeGrid", td, CFG_3D_AMPLITUDE_GRID),
        CfgCheckBit("Chk_3DScrollLeft", td, CFG_3D_SCROLL_LEFT),
        CfgCheckBit("Chk_3DHideMainFreqScale", td, CFG_3D_HIDE_MAIN_FREQ_SCALE),
        {"Pnl_3DScaleFont",
         [](QWidget* f, const T_CfgDlgScope& s) {
             ShowFontPanel(f->findChild<TColorButton*>("Pnl_3DScaleFont"), s.Disp().TDFontName, s.Disp().TDFontSize, 0, true);
         },
         [](QWidget* f, const T_CfgDlgScope& s) {
             // Read back from the panel's font and not from its caption, so the wording of the
             // caption can change without affecting what is stored.
             const QFont font = f->findChild<TColorButton*>("Pnl_3DScaleFont")->font();
             CfgCopyText(s.Disp().TDFontName, font.family(), 40);
             s.Disp().TDFontSize = font.pointSize();
         }},
        CfgEditInt("Ed_FreeRunningSpeed", UField<&T_UConfig::FreeRunningSpeedPcnt>, 100),
        CfgEditText("Ed_CursorExpression1", {[](const T_CfgDlgScope&) { return UConfig.UserCursorExpr1; }, 255}),
        CfgCheckBit("Chk_CorrelLimitFreq", DispField<&T_DisplayConfig::CorrelogramOptions>, CFG_CORREL_LIMIT_BAND),
        CfgEditDouble("Ed_CorrelFmin", DispField<&T_DisplayConfig::CorrelFmin>, "####0.#", T_CfgReader::Number, 0),
        CfgEditDouble("Ed_CorrelFmax", DispField<&T_DisplayConfig::CorrelFmax>, "####0.#", T_CfgReader::Number, 96000),
    };
    return Page("TS_Spectrum4", {threeD, misc, cursor, correl});
}

// ---------------------------------------------------------------------------------------------
// The copy steps of the display pages.

void TConfigDlg::ShowDisplayTabs(const T_CfgDlgScope& s)
{
    // Covers pages 1, 2 and 4; page 3 has its own pair of methods below and has to be filled by a
    // separate call.
    CfgShowTable(this, spectrum2Table_, s);
    CfgShowTable(this, spectrum1Table_, s);
    CfgShowTable(this, spectrum4Table_, s);
    // The time-grid edit follows its "automatic" box also when the copy sets it.
    const bool automatic = Child<QCheckBox>("Chk_TimeGridAuto")->isChecked();
    for (const char* name : {"Ed_TimeGridInterval", "Rbtn_WaterTGrid_sec", "Rbtn_WaterTGrid_min"}) {
        Child<QWidget>(name)->setEnabled(!automatic);
    }
}

// Takes what the controls hold at this moment, so ShowDisplayTabs must have filled them for the
// same scope before; otherwise the values of another analyser or channel would be written into
// this one. Rows without a store step leave their field to a twin control or to a handler that has
// already written it.
void TConfigDlg::StoreDisplayTabs(const T_CfgDlgScope& s)
{
    CfgStoreTable(this, spectrum2Table_, s);
    CfgStoreTable(this, spectrum1Table_, s);
    CfgStoreTable(this, spectrum4Table_, s);
}

// Works through the table of the Spectrum (3) page, with colours, pen width, fonts and trigger
// options. The scroll interval is not among them: its row is in spectrum1Table_ and comes with
// ShowDisplayTabs.
void TConfigDlg::ShowScrollAndFonts(const T_CfgDlgScope& s) { CfgShowTable(this, spectrum3Table_, s); }

// The fonts are read from the panels, so the page must have been shown first; a panel that was
// never filled would hand its default widget font to the record.
void TConfigDlg::StoreScrollAndFonts(const T_CfgDlgScope& s) { CfgStoreTable(this, spectrum3Table_, s); }
