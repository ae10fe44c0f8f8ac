// The second spectrogram window: controls, menus, palette list and the line timer.
#include "display/ui/second_spectrogram_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "analysis/analyser.h"
#include "app/colour_controls.h"
#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "app/ui/palette_menu_item.h"
#include "app/ui/telvoro_form.h"
#include "app/window_registry.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/palettes.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_node_lists.h"
#include "instruments/graph_renderer.h"
#include "script/interpreter_context.h"
#include "util/input_dialog.h"
#include "util/str_lib.h"

namespace {

// The pointer clears itself when the window is deleted, whoever deletes it, so the functions below
// test it for null instead of keeping a flag of their own.
QPointer<TSecondSpectrogram> g_form;

constexpr int kSourceComponent = 51;  // the second analyser's input in the circuit
constexpr int kEditCaller = 6;        // interpreter caller kind of display texts
constexpr int kLegendScaleHeight = APP_LEGEND_SCALE_HEIGHT;
constexpr uint32_t kBlue = 0xFF0000;  // colour value (0x00BBGGRR)
// A late timer catches up with a few lines, not with the whole backlog at once.
constexpr int kMaxLinesPerTick = 8;

// Gives a reference, so an assignment through it changes the stored configuration at once.
T_DisplayConfig& SecondDisplay()
{
    return UConfig.Display[SCNDGRAM_DISPLAY];
}

// A click on an image widget.
class TClickRelay : public QObject {
public:
    TClickRelay(QObject* parent, std::function<void(QMouseEvent*)> click) : QObject(parent), click_(std::move(click)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Any mouse button counts. The event then goes on to the watched widget, because the base
        // class filter returns false.
        if (event->type() == QEvent::MouseButtonPress) click_(static_cast<QMouseEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QMouseEvent*)> click_;
};

// One decimal and no exponent: 1234.56 becomes "1234.6" and 1500 becomes "1500.0".
QString FrequencyText(double hz)
{
    return QString::number(hz, 'f', 1);
}

}  // namespace

// The menus come before the controls because BuildControls hands MainMenu to the window's layout.
// The feed reader starts at the sequence number the feed reports now, not at a default value.
TSecondSpectrogram::TSecondSpectrogram(QWidget* owner) : QWidget(owner, Qt::Window)
{
    SplashScreen_SetText(nullptr, "creating 2nd spectrogram");
    setObjectName("SecondSpectrogram");
    setWindowTitle("Second Spectrogram");
    State.Reader.LastSequence = SPECFEED_Sequence(SCNDGRAM_DISPLAY);
    BuildMenus();
    BuildControls();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TSecondSpectrogram::Timer1Timer);
    // Runs from construction on, but Timer1Timer returns at once until FormShow has set Shown.
    // Closing the window does not stop it.
    Timer1->start();
    resize(640, 420);
    SplashScreen_SetText(nullptr, "created 2nd spectrogram");
}

TSecondSpectrogram::~TSecondSpectrogram()
{
    // FormShow gave out the address of State, a member that dies with this object, so it has to be
    // withdrawn here.
    SCNDGRAM_ForgetState(&State);
}

void TSecondSpectrogram::BuildMenus()
{
    MainMenu = new QMenuBar(this);
    Menu_File = MainMenu->addMenu("&File");
    MI_Exit = Menu_File->addAction("E&xit", this, [this] { close(); });
    Menu_Options = MainMenu->addMenu("&Options");
    // The check marks are set afresh from the settings each time the menu opens, so the menu
    // actions need only change the settings.
    connect(Menu_Options, &QMenu::aboutToShow, this, &TSecondSpectrogram::Menu_ModeClick);
    // Zero becomes 1 and any other value becomes 0. The reference writes straight into UConfig,
    // where the timer looks for it on its next tick.
    const auto toggleActive = [](int display) {
        int32_t& active = UConfig.Display[display].SpectrumActive;
        active = active == 0 ? 1 : 0;
    };
    MI_Analyser1Active = Menu_Options->addAction("Spectrum Analyser 1 active", this, [toggleActive] { toggleActive(0); });
    MI_Analyser2Active = Menu_Options->addAction("Spectrum Analyser 2 active", this, [toggleActive] { toggleActive(1); });
    MI_SelectSource = Menu_Options->addAction("Select source for Analyser 2...", this,
                                              [] { CIRCUIT_SelectSignalSource(kSourceComponent, 0, 8); });
    MI_DisplaySettings = Menu_Options->addAction("Display Settings...", this,
                                                 [] { ShowConfigDialogPage(SCNDGRAM_DISPLAY, 0, "TS_Spectrum1"); });
    MI_FftSettings = Menu_Options->addAction("FFT Settings...", this,
                                             [] { ShowConfigDialogPage(SCNDGRAM_DISPLAY, 0, "TS_FFT_Settings"); });
    MI_BackgroundColour = Menu_Options->addAction("Background colour", this, [this] { ChooseBackgroundColour(); });
    MI_Font = Menu_Options->addAction("Font", this, [this] { ChooseFont(); });
    Menu_Options->addSeparator();
    static const char* const kModes[4] = {"Mono Spectrogram", "Stereo Spectrogram", "Phase Sensitive Waterfall",
                                          "Spectral Azimuth Diagram"};
    for (int mode = 0; mode < 4; ++mode) {
        // The position in kModes is the number stored as the setting, and Menu_ModeClick compares
        // with the same number. Reordering the names would change the meaning of stored settings.
        MI_DisplayMode[mode] = Menu_Options->addAction(kModes[mode], this, [mode] { SecondDisplay().SpecialDisplayMode = mode; });
    }
    for (QAction* item : {MI_Analyser1Active, MI_Analyser2Active, MI_DisplayMode[0], MI_DisplayMode[1],
                          MI_DisplayMode[2], MI_DisplayMode[3]}) {
        item->setCheckable(true);
    }
    Menu_View = MainMenu->addMenu("&View");
    // The new state comes from the stored setting, not from the action's own check mark, which is
    // set again whenever the View menu opens.
    MI_Controls = Menu_View->addAction("&Controls", this,
                                       [this] { SetControlsVisible(UConfig.SecondSpectrogramControlsVisible == 0); });
    MI_Controls->setCheckable(true);
    connect(Menu_View, &QMenu::aboutToShow, this,
            [this] { MI_Controls->setChecked(UConfig.SecondSpectrogramControlsVisible != 0); });
}

void TSecondSpectrogram::BuildControls()
{
    // The horizontal layout has no parent at first; addLayout gives it to the outer one. It holds
    // the picture, which takes all spare width, and the controls with their fixed width of 120.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setMenuBar(MainMenu);
    outer->addLayout(layout);

    Scb_Image = new QScrollArea(this);
    Scb_Image->setObjectName("Scb_Image");
    Scb_Image->setWidgetResizable(true);
    Scb_Image->setFrameShape(QFrame::NoFrame);
    // The view gets the address of the picture inside Bitmap, so a resized picture must be
    // assigned to that same member, as ResizeImageBitmap does.
    Image1 = new TImageView(Scb_Image, "Image1", &Bitmap.Image);
    Scb_Image->setWidget(Image1);
    connect(Image1, &TImageView::Resized, this, [this] {
        if (ResizeImageBitmap()) UpdateScales();
    });
    layout->addWidget(Scb_Image, 1);

    Scb_Controls = new QWidget(this);
    Scb_Controls->setObjectName("Scb_Controls");
    Scb_Controls->setFixedWidth(120);
    auto* grid = new QGridLayout(Scb_Controls);
    grid->setContentsMargins(3, 3, 3, 3);
    int row = 0;
    // Each field takes two rows, the label and below it the edit, and moves the shared row counter
    // on. The two fields fill rows 0 to 3, which puts the four buttons on row 4.
    const auto field = [&](const char* label, const char* name) {
        grid->addWidget(new QLabel(label, Scb_Controls), row++, 0, 1, 4);
        auto* edit = new QLineEdit(Scb_Controls);
        edit->setObjectName(name);
        grid->addWidget(edit, row++, 0, 1, 4);
        // This signal also comes when the program sets the text; EditChanged tells the two apart
        // by Updating.
        connect(edit, &QLineEdit::textChanged, this, [this] { EditChanged(); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { ControlsToSettings(); });
        return edit;
    };
    Ed_Freq1Min = field("Frequency Min.", "Ed_Freq1Min");
    Ed_Freq1Max = field("Frequency Max.", "Ed_Freq1Max");
    // Leaves the row counter alone, so that the four buttons share one row; it is advanced once
    // after the last of them.
    const auto button = [&](const char* text, const char* name, int column, void (*move)()) {
        auto* b = new QPushButton(text, Scb_Controls);
        b->setObjectName(name);
        b->setFixedWidth(26);
        grid->addWidget(b, row, column);
        connect(b, &QPushButton::clicked, this, [this, move] { FrequencyButton(move); });
        return b;
    };
    Btn_ScrollLeft = button("<", "Btn_ScrollLeft", 0, SCNDGRAM_ScrollLeft);
    Btn_ScrollRight = button(">", "Btn_ScrollRight", 1, SCNDGRAM_ScrollRight);
    Button_ZoomIn = button("+", "Button_ZoomIn", 2, SCNDGRAM_ZoomIn);
    Btn_ZoomOut = button("-", "Btn_ZoomOut", 3, SCNDGRAM_ZoomOut);
    ++row;
    Pnl_Apply = new QPushButton("Apply", Scb_Controls);
    Pnl_Apply->setObjectName("Pnl_Apply");
    grid->addWidget(Pnl_Apply, row++, 0, 1, 4);
    connect(Pnl_Apply, &QPushButton::clicked, this, [this] { ControlsToSettings(); });

    Img_ColorLegend = new TImageView(Scb_Controls, "Img_ColorLegend", &LegendImage);
    Img_ColorLegend->setToolTip("click into upper part to select palette, or lower part to change scale range");
    Img_ColorLegend->setMinimumHeight(70);
    grid->addWidget(Img_ColorLegend, row++, 0, 1, 4);
    // The legend picture is null until the first resize and is then made anew in the widget's
    // size, because it is drawn to fit. RedrawLegend relies on the null test until then.
    connect(Img_ColorLegend, &TImageView::Resized, this, [this] {
        LegendImage = QImage(Img_ColorLegend->size(), QImage::Format_RGB32);
        LegendImage.fill(Qt::white);
        RedrawLegend();
    });
    Img_ColorLegend->installEventFilter(
        new TClickRelay(this, [this](QMouseEvent* e) { Img_ColorLegendClick(static_cast<int>(e->position().y())); }));
    // Both bars share one handler, and the captured flag tells it which setting to write. The
    // range of 0 to 255 matches the clamping in SettingsToControls.
    const auto bar = [&](const char* label, const char* name, bool brightness) {
        grid->addWidget(new QLabel(label, Scb_Controls), row, 0);
        auto* b = new QScrollBar(Qt::Horizontal, Scb_Controls);
        b->setObjectName(name);
        b->setRange(0, 255);
        grid->addWidget(b, row++, 1, 1, 3);
        connect(b, &QScrollBar::valueChanged, this,
                [this, brightness](int position) { ScrollBarChange(brightness, position); });
        return b;
    };
    SBR_Brightness = bar("B", "SBR_Brightness", true);
    SBR_Contrast = bar("C", "SBR_Contrast", false);
    Btn_HideControls = new QPushButton("Hide Controls", Scb_Controls);
    Btn_HideControls->setObjectName("Btn_HideControls");
    grid->addWidget(Btn_HideControls, row++, 0, 1, 4);
    connect(Btn_HideControls, &QPushButton::clicked, this, [this] { SetControlsVisible(false); });
    // The empty row below the last control takes all spare height, which keeps the controls
    // together at the top.
    grid->setRowStretch(row, 1);
    layout->addWidget(Scb_Controls);

    PM_SpectrogramPalettes = new QMenu(this);
    PM_SpectrogramPalettes->setObjectName("PM_SpectrogramPalettes");
    connect(PM_SpectrogramPalettes, &QMenu::aboutToShow, this, &TSecondSpectrogram::PM_SpectrogramPalettesPopup);
}

// Returns false and leaves the old picture alone when the widget is too small in either direction;
// callers then skip UpdateScales. The picture is replaced by a black one only when its size
// differs, so lines already drawn survive a call at the same size. The background colour is copied
// on every successful call, which is how a newly chosen colour reaches the bitmap.
bool TSecondSpectrogram::ResizeImageBitmap()
{
    if (Image1->width() < SCNDGRAM_MIN_IMAGE_SIZE || Image1->height() < SCNDGRAM_MIN_IMAGE_SIZE) return false;
    if (Bitmap.Image.size() != Image1->size()) {
        QImage resized(Image1->size(), QImage::Format_RGB32);
        resized.fill(Qt::black);
        Bitmap.Image = resized;
    }
    Bitmap.BrushColor = static_cast<uint32_t>(SecondDisplay().SpectrumBgColor);
    return true;
}

void TSecondSpectrogram::UpdateScales()
{
    // There is no picture until ResizeImageBitmap has succeeded once.
    if (Bitmap.Image.isNull()) return;
    SCNDGRAM_UpdateScales(&State, &Bitmap);
    Image1->update();
}

void TSecondSpectrogram::RedrawLegend()
{
    if (LegendImage.isNull()) return;
    SPECDISP_DrawColourLegend(&LegendImage, SCNDGRAM_DISPLAY, 0);
    Img_ColorLegend->update();
}

void TSecondSpectrogram::SettingsToControls()
{
    // A counter and not a flag, because this also runs inside ControlsToSettings and FormShow:
    // there it goes from 1 to 2 and back to 1, and the outer caller stays protected. While it is
    // above zero, the signals sent by setText and setValue are ignored.
    ++Updating;
    T_DisplayChannelConfig& s = SecondDisplay().Section[0];
    Ed_Freq1Min->setText(FrequencyText(s.FreqMin));
    Ed_Freq1Max->setText(FrequencyText(s.FreqMax));
    // The clamped values go back into the configuration, so setting and scroll bar agree: a stored
    // 300 becomes 255, a stored -5 becomes 0.
    s.ColorPalContrast = std::clamp(s.ColorPalContrast, 0, 255);
    s.ColorPalBrightness = std::clamp(s.ColorPalBrightness, 0, 255);
    SBR_Contrast->setValue(s.ColorPalContrast);
    SBR_Brightness->setValue(s.ColorPalBrightness);
    SPECDISP_ApplyContrastBrightness(SCNDGRAM_DISPLAY, 0);
    RedrawLegend();
    --Updating;
}

// Takes over both frequency fields, on Apply or on the Enter key. The texts go through the
// interpreter, so they are evaluated and not just parsed as numbers.
void TSecondSpectrogram::ControlsToSettings()
{
    ++Updating;
    T_DisplayChannelConfig& s = SecondDisplay().Section[0];
    s.FreqMin = CLI_EvalNumericText(kEditCaller, Ed_Freq1Min->text().toUtf8().constData(), s.FreqMin);
    s.FreqMax = CLI_EvalNumericText(kEditCaller, Ed_Freq1Max->text().toUtf8().constData(), s.FreqMax);
    // Writes the evaluated results back into the fields in their usual one-decimal form.
    SettingsToControls();
    Pnl_Apply->setStyleSheet(QString());
    --Updating;
}

void TSecondSpectrogram::EditChanged()
{
    if (Updating > 0) return;
    // The colour marks text that is not yet applied; ControlsToSettings takes it off again.
    Pnl_Apply->setStyleSheet("background-color: aqua;");
}

// The move function gets no arguments, so it cannot see text typed into the fields; afterwards
// they are refilled from the settings.
void TSecondSpectrogram::FrequencyButton(void (*move)())
{
    move();
    SettingsToControls();
}

void TSecondSpectrogram::ScrollBarChange(bool brightness, int position)
{
    if (Updating != 0) return;
    ++Updating;
    // The conditional below yields a reference to one of the two fields, so a single assignment
    // serves both bars.
    T_DisplayChannelConfig& s = SecondDisplay().Section[0];
    (brightness ? s.ColorPalBrightness : s.ColorPalContrast) = position;
    SPECDISP_ApplyContrastBrightness(SCNDGRAM_DISPLAY, 0);
    RedrawLegend();
    --Updating;
}

void TSecondSpectrogram::SetControlsVisible(bool visible)
{
    // Stored as well as shown, because FormShow and the View menu take the state from the
    // configuration.
    UConfig.SecondSpectrogramControlsVisible = visible ? 1 : 0;
    Scb_Controls->setVisible(visible);
}

void TSecondSpectrogram::Menu_ModeClick()
{
    MI_Analyser1Active->setChecked(UConfig.Display[0].SpectrumActive != 0);
    MI_Analyser2Active->setChecked(SecondDisplay().SpectrumActive != 0);
    for (int mode = 0; mode < 4; ++mode) MI_DisplayMode[mode]->setChecked(SecondDisplay().SpecialDisplayMode == mode);
    const std::string source = CIRCUIT_GetNodeName(UConfig.Analyser[SCNDGRAM_DISPLAY].ConnectSpectrumTo);
    MI_SelectSource->setText(QString::fromStdString("Select source for Analyser 2 (now: " + source + ")"));
}

void TSecondSpectrogram::PM_SpectrogramPalettesPopup()
{
    // The first callback tells whether an entry is the palette now in use, by comparing names; the
    // second runs when an entry is chosen. It leaves the legend alone if the choice fails or no
    // legend picture exists yet.
    APPUI_FillPaletteMenu(
        PM_SpectrogramPalettes, SCNDGRAM_DISPLAY, 0,
        [](const std::string& name) { return name == SecondDisplay().Section[0].WaterColorPalette; },
        [this](const std::string& name) {
            if (!SCNDGRAM_SelectPalette(name) || LegendImage.isNull()) return;
            SPECDISP_DrawColourLegend(&LegendImage, SCNDGRAM_DISPLAY, SPECDISP_GetPaletteIndex(SCNDGRAM_DISPLAY, 0));
            Img_ColorLegend->update();
        });
}

void TSecondSpectrogram::Img_ColorLegendClick(int y)
{
    // Measured from the bottom edge, so the border moves with the widget's height. If the scale
    // were 20 high in a legend of 100, y from 0 to 80 would open the palettes and 81 onwards the
    // settings page.
    if (y <= Img_ColorLegend->height() - kLegendScaleHeight) {
        PM_SpectrogramPalettes->popup(QCursor::pos());
        return;
    }
    if (ShowConfigDialogPage(SCNDGRAM_DISPLAY, 0, "TS_Spectrum2") != 0) {
        const T_ChildFormHooks& dialog = APP_ChildFormHooks(CHILD_CONFIG_DIALOG);
        // The hook is optional, and calling an empty std::function would throw.
        if (dialog.FocusControl) dialog.FocusControl("Ed_AmplMin");
    }
}

void TSecondSpectrogram::ChooseBackgroundColour()
{
    // The dialog works on a copy, so the setting stays as it was when no colour is chosen.
    uint32_t colour = static_cast<uint32_t>(SecondDisplay().SpectrumBgColor);
    if (WIN_ChooseColor(this, "Background Color", &colour) != 0) SecondDisplay().SpectrumBgColor = static_cast<int32_t>(colour);
    // ResizeImageBitmap copies the new colour into the bitmap before the scales are drawn with it.
    if (ResizeImageBitmap()) UpdateScales();
}

void TSecondSpectrogram::ChooseFont()
{
    T_DisplayConfig& d = SecondDisplay();
    // The size is raised to at least 1 because QFont takes only point sizes above zero.
    QFontDialog dialog(QFont(QString::fromUtf8(d.ScaleFontName), std::max(d.ScaleFontSize, 1)), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted) {
        const QFont font = dialog.selectedFont();
        STR_SafeStrncpy(d.ScaleFontName, font.family().left(40).toUtf8().constData(), 41);
        // Qt reports -1 for a font whose size was given in pixels; the old size is then kept.
        if (font.pointSize() > 0) d.ScaleFontSize = font.pointSize();
    }
    if (ResizeImageBitmap()) UpdateScales();
}

// Stored values below the limits count as unusable and the present ones stay: a Left of -19 is
// used, -20 is replaced by x(); a width of 11 is used, 10 is not. The clamping comes after this
// choice, so it covers both cases.
void TSecondSpectrogram::RestoreWindowPosition()
{
    const T_WindowPosition& p = UConfig.SecondSpectrogram;
    int32_t left = p.Left < -19 ? x() : p.Left;
    int32_t top = p.Top < -19 ? y() : p.Top;
    CFG_ClampPointToScreen(&left, &top);
    move(left, top);
    resize(p.Width > 10 ? p.Width : width(), p.Height > 10 ? p.Height : height());
}

void TSecondSpectrogram::SaveWindowPosition()
{
    // A minimized or maximized window has no useful rectangle of its own, so the last normal one
    // stays stored.
    if (isMinimized() || isMaximized()) return;
    T_WindowPosition& p = UConfig.SecondSpectrogram;
    p.Left = geometry().left();
    p.Top = geometry().top();
    p.Width = geometry().width();
    p.Height = geometry().height();
}

// Size and control visibility come first, since both decide how large the picture becomes. The
// scales are then drawn, and the plot area is filled only after them. Shown is set last, when the
// bitmap is ready for the timer's lines.
void TSecondSpectrogram::FormShow()
{
    ++Updating;
    RestoreWindowPosition();
    Scb_Controls->setVisible(UConfig.SecondSpectrogramControlsVisible != 0);
    SettingsToControls();
    if (ResizeImageBitmap()) UpdateScales();
    PLOT_FillRect(&Bitmap, &State.PlotArea, kBlue);
    Shown = true;
    SCNDGRAM_SetShownState(&State);
    --Updating;
}

void TSecondSpectrogram::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example after minimizing. Running
    // FormShow for them would move the window back to its stored place and blank the plot.
    if (!event->spontaneous()) FormShow();
}

void TSecondSpectrogram::closeEvent(QCloseEvent* event)
{
    // A window that was never shown has no position worth keeping.
    if (Shown) SaveWindowPosition();
    // The analyser takes its blocks anew while its lines go on into the hidden picture.
    T_Analyser& an = ANALYSER_Get(SCNDGRAM_DISPLAY);
    TFloatAr_SetSize(&an.InputBlocks[0], 0);
    TFloatAr_SetSize(&an.FftOutputs[0], 0);
    // Accepting only hides the window, as it is not set to delete itself on closing. Shown stays
    // true, so the timer keeps drawing.
    event->accept();
}

void TSecondSpectrogram::Timer1Timer()
{
    if (!Shown || SecondDisplay().SpectrumActive < 1) return;
    // Stays -1 unless the call sets a new interval; only values from 0 up reach the timer.
    int interval = -1;
    if (SCNDGRAM_FollowSettings(&State, &Bitmap, &interval)) {
        if (SecondDisplay().Section[0].WaterColorPalette[0] != '\0') RedrawLegend();
        if (interval >= 0) Timer1->setInterval(interval);
    }
    // Stops early when no line was drawn, which shows either in a zero result or in an unchanged
    // line count. A backlog of 20 lines takes three ticks: 8, 8 and 4.
    for (int i = 0; i < kMaxLinesPerTick; ++i) {
        const int64_t before = State.LinesDrawn;
        if (SCNDGRAM_DrawNextLine(&State, &Bitmap, nullptr) == 0 || State.LinesDrawn == before) break;
    }
    Image1->update();
}

void SCNDGRAMUI_Install(QWidget* /*mainWindow*/)
{
    T_ChildFormFactory factory;
    // A window of its own, not a child of the main window: the main window's controls are found
    // by name, and this window has controls of the same names.
    factory.Make = [] {
        // An existing window is reused, even a hidden one; a new one is made only after the old
        // one was deleted.
        if (g_form.isNull()) g_form = new TSecondSpectrogram();
        return static_cast<QWidget*>(g_form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_form.data()); };
    // Deleting a null pointer does nothing, so this may run before the window was ever made.
    factory.Destroy = [] { delete g_form.data(); };
    // The position argument is ignored here and below, because the window reads and writes its own
    // entry in UConfig. The cast holds because Make creates no other type.
    factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TSecondSpectrogram*>(w)->SaveWindowPosition(); };
    factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
        static_cast<TSecondSpectrogram*>(w)->RestoreWindowPosition();
    };
    // Made when first shown (nothing is drawn before that anyway); SCNDGRAMUI_Remove deletes it.
    APPUI_RegisterChildForm(CHILD_SECOND_SPECTROGRAM, factory);
}

void SCNDGRAMUI_Remove()
{
    // The window has no parent that would delete it, so it must be deleted here.
    delete g_form.data();
    APPUI_UnregisterChildForm(CHILD_SECOND_SPECTROGRAM);
}

TSecondSpectrogram* SCNDGRAMUI_Form()
{
    return g_form.data();
}
