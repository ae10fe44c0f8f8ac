// The watch window's option pages ("Layout", "Horizontal", "Channels && Colors", "Memory,
// Misc.", "Export") and the copying between the settings, these controls and the diagram.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/config_store.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/plot_diagram.h"
#include "instruments/ui/watch_window.h"
#include "instruments/watch_files.h"
#include "instruments/watch_list.h"
#include "instruments/watch_options.h"
#include "script/formatting.h"
#include "util/graphics_text.h"
#include "util/input_dialog.h"
#include "util/ui/color_button.h"

namespace {

// Marks a stretch of code that fills controls itself. Ed_ModifyPenNrChange,
// Chk_ApplyChannelSettingsClick and Ed_ScrollRateChange return at once while iUpdating is above
// zero, so values being loaded are not taken for user input. It is a counter rather than a flag so
// that nested guards work: the inner one ending must not release the outer one. The destructor
// lowers it on every way out of the scope.
struct OptionsUpdating {
    OptionsUpdating() { ++WatchFormState.iUpdating; }
    ~OptionsUpdating() { --WatchFormState.iUpdating; }
};

// In this and the following lists an entry's position is the number kept in WatchDiagram, for
// example "dotted line" is iGridStyle 3. Inserting or reordering entries would change the meaning
// of stored settings; append instead. The pen widths differ in that position 0 stands for a width
// of 1.
const char* const kPenStyles[] = {"(off)", "thin line", "bold line", "dotted line"};
const char* const kMarkerStyles[] = {"(off)", "thin line", "bold line", "dotted line", "small ticks", "medium ticks", "large ticks"};
const char* const kLegendPositions[] = {"(invisible)", "Left", "Right", "Top", "Bottom"};
const char* const kLegendDetails[] = {"only Channel Number", "Channel Name", "Channel Name + Range"};
const char* const kGraphStyles[] = {"[off]", "single dots", "mixed", "all lines", "min+max hatched"};
const char* const kPenWidths[] = {"1 pixel", "2 pixels", "3 pixels", "4 pixels", "5 pixels"};
// Runs parallel to kScaleOfSelector and to the four-element control arrays of the Layout page:
// selector 2 is the lower left axis in each of them. Chk_VerticalSplitClick relies on 2 and 3
// being the lower pair.
const char* const kAxisNames[4] = {"upper left", "upper right", "lower left", "lower right"};
// The diagram's scales of the four axis selectors.
constexpr int kScaleOfSelector[4] = {PLOT_SCALE_LEFT_UPPER, PLOT_SCALE_RIGHT_UPPER, PLOT_SCALE_LEFT_LOWER,
                                     PLOT_SCALE_RIGHT_LOWER};

// The array length N is deduced from the list, so a combo box cannot get out of step with the
// number of entries in its table.
template <size_t N>
QComboBox* Combo(QWidget* parent, const char* name, const char* const (&items)[N])
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char* item : items) combo->addItem(QString::fromLatin1(item));
    return combo;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Copies the text of a field into a fixed character array. The precision is the smaller of
// maxChars and N - 1, so the result is cut rather than overflowing and is terminated in either
// case: an 80-byte array asked for 80 characters gets 79 and the terminator.
template <size_t N>
void CopyField(char (&destination)[N], const QLineEdit* edit, size_t maxChars)
{
    const std::string text = edit->text().toStdString();
    std::snprintf(destination, N, "%.*s", static_cast<int>(std::min(maxChars, N - 1)), text.c_str());
}

// The counterpart of CopyField for reading. strnlen stops at the size of the array, so a settings
// string that fills its array without a terminator is not read beyond its end.
QString Text(const char* text, size_t room)
{
    return QString::fromLocal8Bit(text, static_cast<int>(strnlen(text, room)));
}

// The integer of a field, or false (the caller keeps its value).
bool FieldInt(const QLineEdit* edit, int32_t* value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok) *value = v;
    return ok;
}

// A font panel names its font in that font's family at the panel's own size, so that a large
// font does not swell the page; the chosen font itself goes with the panel.
void SetFontPanel(QPushButton* panel, const char* name, int32_t size)
{
    // Starts from the application font, so an empty name or a size of zero or less keeps that part
    // of the default instead of giving an unusable font.
    QFont font = QApplication::font();
    if (name != nullptr && name[0] != '\0') font.setFamily(QString::fromLocal8Bit(name));
    if (size > 0) font.setPointSize(size);
    // The property carries the real font with its real size, while the font set on the button
    // below is reduced for display. Code that needs the choice has to go through PanelFont;
    // panel->font() would return the wrong size.
    panel->setProperty("chosenFont", font);
    QFont shown = font;
    shown.setPointSize(QApplication::font().pointSize());
    panel->setFont(shown);
    panel->setText(QStringLiteral("%1, %2 pt").arg(font.family()).arg(font.pointSize()));
}

// Before SetFontPanel has run for a panel the property does not exist and this returns a default
// QFont, so the panels must be filled before ControlsToDiagram reads them.
QFont PanelFont(const QPushButton* panel)
{
    return panel->property("chosenFont").value<QFont>();
}

void SetColourPanel(TColorButton* panel, uint32_t colour)
{
    // The top byte is masked off, leaving the 24 colour bits. The button's back colour then
    // doubles as storage: ControlsToDiagram reads the colour back from it.
    panel->SetBackColor(static_cast<int32_t>(colour & 0xFFFFFF));
    panel->SetForeColor(static_cast<int32_t>(GRAF_ContrastTextColor(colour & 0xFFFFFF)));
}

// Reads at most 16 characters of the name, terminated or not. The index is not checked here, so
// the caller must pass a valid channel number.
QString ChannelName(int32_t c)
{
    return QString::fromLatin1(WatchDiagram.szChannelNames[c], static_cast<int>(strnlen(WatchDiagram.szChannelNames[c], 16)));
}

}  // namespace

void TWatchForm::BuildOptionPages()
{
    pages_->addTab(BuildLayoutPage(), tr("Layout"));
    pages_->addTab(BuildHorizontalPage(), tr("Horizontal"));
    pages_->addTab(BuildChannelsPage(), tr("Channels && Colors"));
    pages_->addTab(BuildMemoryPage(), tr("Memory, Misc."));
    pages_->addTab(BuildExportPage(), tr("Export"));
    // The first three pages have an Apply button. The buttons are created by the page builders, so
    // this loop has to follow them.
    for (int i = 0; i < 3; ++i) connect(opt_.Btn_Apply[i], &QPushButton::clicked, this, &TWatchForm::Btn_ApplyClick);
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (pages_->widget(index)->objectName() == QLatin1String("TS_OtherOptions")) UpdateMaxFileSizeIndication();
    });
}

// The builders create and connect the controls but leave them empty. Their contents come later
// from SettingsToControls, UpdateOptionControls and PlotOptionsToControls, and widgets made here
// belong to their Qt parent, so opt_ holds plain pointers without ownership.
QWidget* TWatchForm::BuildLayoutPage()
{
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("TS_Layout"));
    auto* form = new QFormLayout(page);
    opt_.Cb_GridStyle = Combo(page, "Cb_GridStyle", kPenStyles);
    form->addRow(tr("Grid of the value scales"), opt_.Cb_GridStyle);
    opt_.Pnl_VertAxisFont = new QPushButton(page);
    opt_.Pnl_VertAxisFont->setObjectName(QStringLiteral("Pnl_VertAxisFont"));
    connect(opt_.Pnl_VertAxisFont, &QPushButton::clicked, this, [this] { ChooseFontPanel(opt_.Pnl_VertAxisFont); });
    form->addRow(tr("Font of the vertical axes"), opt_.Pnl_VertAxisFont);
    for (int a = 0; a < 4; ++a) {
        auto* row = new QHBoxLayout;
        opt_.Cb_VertAxisChnl[a] = new QComboBox(page);
        opt_.Cb_VertAxisChnl[a]->setObjectName(QStringLiteral("Cb_VertAxisChnl%1").arg(a));
        // currentIndexChanged also fires when the first item is added. The handler walks through
        // the four selectors and labels, so the boxes must stay empty in this loop, where the
        // later ones do not exist yet; PlotOptionsToControls adds the items.
        connect(opt_.Cb_VertAxisChnl[a], &QComboBox::currentIndexChanged, this, &TWatchForm::Cb_VertAxisChnlChange);
        opt_.Lab_AxisChannel[a] = new QLabel(page);
        opt_.Lab_AxisChannel[a]->setMinimumWidth(110);
        opt_.Ed_AxisCaption[a] = Edit(page, "Ed_AxisCaption");
        // Replaces the name given by Edit, which would otherwise be the same for the four caption
        // fields.
        opt_.Ed_AxisCaption[a]->setObjectName(QStringLiteral("Ed_AxisCaption%1").arg(a));
        opt_.Ed_AxisCaption[a]->setPlaceholderText(tr("caption"));
        row->addWidget(opt_.Cb_VertAxisChnl[a]);
        row->addWidget(opt_.Lab_AxisChannel[a]);
        row->addWidget(opt_.Ed_AxisCaption[a], 1);
        form->addRow(tr("Axis %1").arg(tr(kAxisNames[a])), row);
    }
    opt_.Cb_LegendPos = Combo(page, "Cb_LegendPos", kLegendPositions);
    form->addRow(tr("Legend position"), opt_.Cb_LegendPos);
    opt_.Cb_LegendDetails = Combo(page, "Cb_LegendDetails", kLegendDetails);
    form->addRow(tr("Legend details"), opt_.Cb_LegendDetails);
    opt_.Pnl_LegendFont = new QPushButton(page);
    opt_.Pnl_LegendFont->setObjectName(QStringLiteral("Pnl_LegendFont"));
    connect(opt_.Pnl_LegendFont, &QPushButton::clicked, this, [this] { ChooseFontPanel(opt_.Pnl_LegendFont); });
    form->addRow(tr("Legend font"), opt_.Pnl_LegendFont);
    auto* split = new QHBoxLayout;
    opt_.Chk_VerticalSplit = new QCheckBox(tr("Vertically split diagram"), page);
    opt_.Chk_VerticalSplit->setObjectName(QStringLiteral("Chk_VerticalSplit"));
    // clicked is emitted for user actions but not by setChecked, which is why
    // PlotOptionsToControls calls this handler itself after setting the box.
    connect(opt_.Chk_VerticalSplit, &QCheckBox::clicked, this, &TWatchForm::Chk_VerticalSplitClick);
    opt_.Ed_UpperChannels = Edit(page, "Ed_UpperChannels");
    split->addWidget(opt_.Chk_VerticalSplit);
    split->addWidget(new QLabel(tr("channels in the upper part:"), page));
    split->addWidget(opt_.Ed_UpperChannels);
    form->addRow(split);
    opt_.Btn_Apply[0] = new QPushButton(tr("Apply"), page);
    opt_.Btn_Apply[0]->setObjectName(QStringLiteral("Btn_ApplyLayout"));
    form->addRow(opt_.Btn_Apply[0]);
    return page;
}

QWidget* TWatchForm::BuildHorizontalPage()
{
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("TS_Horizontal"));
    auto* form = new QFormLayout(page);
    opt_.Ed_ScrollRate = Edit(page, "Ed_ScrollRate");
    connect(opt_.Ed_ScrollRate, &QLineEdit::textChanged, this, &TWatchForm::Ed_ScrollRateChange);
    form->addRow(tr("Scroll rate (seconds per step)"), opt_.Ed_ScrollRate);
    // Takes the two member pointers by reference, so the call both builds the row and fills in the
    // fields of opt_.
    auto markerRow = [&](QLineEdit*& interval, QComboBox*& style, const char* edit, const char* combo, const QString& label) {
        auto* row = new QHBoxLayout;
        interval = Edit(page, edit);
        style = Combo(page, combo, kMarkerStyles);
        row->addWidget(interval, 1);
        row->addWidget(style);
        form->addRow(label, row);
    };
    markerRow(opt_.Ed_SmallInterval, opt_.Cb_SmallMarker, "Ed_SmallInterval", "Cb_SmallMarker", tr("Small marker interval"));
    markerRow(opt_.Ed_LargeInterval, opt_.Cb_LargeMarker, "Ed_LargeInterval", "Cb_LargeMarker", tr("Large marker interval"));
    opt_.Ed_TimeLabelFormat = Edit(page, "Ed_TimeLabelFormat");
    form->addRow(tr("Time label format"), opt_.Ed_TimeLabelFormat);
    opt_.Ed_DateLabelFormat = Edit(page, "Ed_DateLabelFormat");
    form->addRow(tr("Format on a new day"), opt_.Ed_DateLabelFormat);
    opt_.Pnl_HorzAxisFont = new QPushButton(page);
    opt_.Pnl_HorzAxisFont->setObjectName(QStringLiteral("Pnl_HorzAxisFont"));
    connect(opt_.Pnl_HorzAxisFont, &QPushButton::clicked, this, [this] { ChooseFontPanel(opt_.Pnl_HorzAxisFont); });
    form->addRow(tr("Horizontal axis font"), opt_.Pnl_HorzAxisFont);
    // Radio buttons with the same parent exclude one another, so these two form a group through
    // the page alone. Another radio button placed directly on this page would join that group.
    opt_.Rb_UpdateOnce = new QRadioButton(tr("Update values once per scroll interval (consumes less CPU power)"), page);
    opt_.Rb_UpdateOnce->setObjectName(QStringLiteral("Rb_UpdateOnce"));
    opt_.Rb_UpdateEveryFFT = new QRadioButton(tr("Update values after every FFT calculation (for better peak detection)"), page);
    opt_.Rb_UpdateEveryFFT->setObjectName(QStringLiteral("Rb_UpdateEveryFFT"));
    opt_.Chk_StopWithAnalyser = new QCheckBox(tr("Stop scrolling when main spectrum analyser is stopped or paused"), page);
    opt_.Chk_StopWithAnalyser->setObjectName(QStringLiteral("Chk_StopWithAnalyser"));
    opt_.Chk_SameScrollSpeed = new QCheckBox(tr("Same scroll speed / update rate as main spectrum display"), page);
    opt_.Chk_SameScrollSpeed->setObjectName(QStringLiteral("Chk_SameScrollSpeed"));
    connect(opt_.Chk_SameScrollSpeed, &QCheckBox::clicked, this, &TWatchForm::Chk_SameScrollSpeedAsWaterfallClick);
    for (QWidget* w : {static_cast<QWidget*>(opt_.Rb_UpdateOnce), static_cast<QWidget*>(opt_.Rb_UpdateEveryFFT),
                       static_cast<QWidget*>(opt_.Chk_StopWithAnalyser), static_cast<QWidget*>(opt_.Chk_SameScrollSpeed)})
        form->addRow(w);
    opt_.Btn_Apply[1] = new QPushButton(tr("Apply"), page);
    opt_.Btn_Apply[1]->setObjectName(QStringLiteral("Btn_ApplyHorizontal"));
    form->addRow(opt_.Btn_Apply[1]);
    return page;
}

QWidget* TWatchForm::BuildChannelsPage()
{
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("TS_ChannelsAndColors"));
    auto* layout = new QVBoxLayout(page);
    auto* colours = new QGridLayout;
    // Pairs the opt_ member to be filled with its object name, button caption and colour dialog
    // title. The address of the member is stored because the button is created later, in the loop.
    const struct {
        TColorButton** panel;
        const char* name;
        const char* caption;
        const char* title;
    } panels[] = {{&opt_.Pnl_GridColor, "Pnl_GridColor", "Grid lines", "Grid Color"},
                  {&opt_.Pnl_BkgndColor, "Pnl_BkgndColor", "Background", "Plotter Background Color"},
                  {&opt_.Pnl_TextLabelColor, "Pnl_TextLabelColor", "Text labels", "Text Label Color"}};
    int column = 0;
    for (const auto& p : panels) {
        auto* panel = new TColorButton(tr(p.caption), page);
        panel->setObjectName(QString::fromLatin1(p.name));
        const char* title = p.title;
        // panel and title are captured by value, since the table ends with this function. The
        // title pointer stays valid because it refers to a string literal.
        connect(panel, &QPushButton::clicked, this, [this, panel, title] { ChooseColourPanel(panel, title); });
        *p.panel = panel;
        colours->addWidget(panel, 0, column++);
    }
    // Ten pen buttons in two rows of five below the three general colours: channel 7 lands in row
    // 2, column 2. The caption counts from 0, the object name from 1.
    for (int c = 0; c < 10; ++c) {
        auto* pen = new TColorButton(QStringLiteral("%1").arg(c), page);
        pen->setObjectName(QStringLiteral("Pnl_Pen%1").arg(c + 1));
        connect(pen, &QPushButton::clicked, this, [this, c] { ChooseChannelPenColor(c); });
        opt_.Pnl_Pen[c] = pen;
        colours->addWidget(pen, 1 + c / 5, c % 5);
    }
    layout->addLayout(colours);
    opt_.Grp_ChannelSettings = new QGroupBox(tr("Channel Settings"), page);
    opt_.Grp_ChannelSettings->setObjectName(QStringLiteral("Grp_ChannelSettings"));
    auto* form = new QFormLayout(opt_.Grp_ChannelSettings);
    opt_.Ed_ModifyPenNr = new QSpinBox(opt_.Grp_ChannelSettings);
    opt_.Ed_ModifyPenNr->setObjectName(QStringLiteral("Ed_ModifyPenNr"));
    // The user sees channel numbers from 1, while the code counts from 0. PlotOptionsToControls
    // adds one and Ed_ModifyPenNrChange subtracts it again.
    opt_.Ed_ModifyPenNr->setRange(1, 100);
    connect(opt_.Ed_ModifyPenNr, &QSpinBox::valueChanged, this, &TWatchForm::Ed_ModifyPenNrChange);
    form->addRow(tr("Channel number"), opt_.Ed_ModifyPenNr);
    opt_.Cb_GraphStyle = Combo(opt_.Grp_ChannelSettings, "Cb_GraphStyle", kGraphStyles);
    // activated reports choices made by the user and stays silent on setCurrentIndex, so loading a
    // channel does not write it back through this connection. The pen width box has no such
    // connection; its value is read when ControlsToDiagram next runs.
    connect(opt_.Cb_GraphStyle, &QComboBox::activated, this, &TWatchForm::Chk_ApplyChannelSettingsClick);
    form->addRow(tr("Graph style"), opt_.Cb_GraphStyle);
    opt_.Cb_PenWidth = Combo(opt_.Grp_ChannelSettings, "Cb_PenWidth", kPenWidths);
    form->addRow(tr("Pen width"), opt_.Cb_PenWidth);
    auto* show = new QHBoxLayout;
    const char* const showNames[3] = {"Min. Value", "Max. Value", "Average"};
    for (int b = 0; b < 3; ++b) {
        opt_.Chk_Show[b] = new QCheckBox(tr(showNames[b]), opt_.Grp_ChannelSettings);
        opt_.Chk_Show[b]->setObjectName(QStringLiteral("Chk_Show%1").arg(b));
        connect(opt_.Chk_Show[b], &QCheckBox::clicked, this, &TWatchForm::Chk_ApplyChannelSettingsClick);
        show->addWidget(opt_.Chk_Show[b]);
    }
    form->addRow(tr("show as curve:"), show);
    layout->addWidget(opt_.Grp_ChannelSettings);
    opt_.Btn_Apply[2] = new QPushButton(tr("Apply"), page);
    opt_.Btn_Apply[2]->setObjectName(QStringLiteral("Btn_ApplyChannels"));
    layout->addWidget(opt_.Btn_Apply[2]);
    layout->addStretch(1);
    return page;
}

QWidget* TWatchForm::BuildMemoryPage()
{
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("TS_OtherOptions"));
    auto* form = new QFormLayout(page);
    opt_.Ed_Samples = Edit(page, "Ed_Samples");
    // textChanged also fires on setText. Giving this field a start text here would run the handler
    // while the page is still half built.
    connect(opt_.Ed_Samples, &QLineEdit::textChanged, this, &TWatchForm::UpdateMaxFileSizeIndication);
    form->addRow(tr("Samples in the plot buffer"), opt_.Ed_Samples);
    auto* channels = new QHBoxLayout;
    opt_.Ed_Channels = Edit(page, "Ed_Channels");
    connect(opt_.Ed_Channels, &QLineEdit::textChanged, this, &TWatchForm::UpdateMaxFileSizeIndication);
    opt_.Lab_ChannelsInUse = new QLabel(page);
    opt_.Lab_ChannelsInUse->setObjectName(QStringLiteral("Lab_ChannelsInUse"));
    channels->addWidget(opt_.Ed_Channels);
    channels->addWidget(opt_.Lab_ChannelsInUse);
    form->addRow(tr("Channels"), channels);
    opt_.Ed_PlotFileName = Edit(page, "Ed_PlotFileName");
    form->addRow(tr("Plot file"), opt_.Ed_PlotFileName);
    opt_.Lab_FileSize = new QLabel(page);
    opt_.Lab_FileSize->setObjectName(QStringLiteral("Lab_FileSize"));
    form->addRow(opt_.Lab_FileSize);
    opt_.Chk_EnableDebugging = new QCheckBox(tr("Enable debugging"), page);
    opt_.Chk_EnableDebugging->setObjectName(QStringLiteral("Chk_EnableDebugging"));
    // Debugging paints the diagram's layout rectangles in colours.
    connect(opt_.Chk_EnableDebugging, &QCheckBox::clicked, this, [this] { DrawPlot(false); });
    form->addRow(opt_.Chk_EnableDebugging);
    return page;
}

QWidget* TWatchForm::BuildExportPage()
{
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("TS_Export"));
    auto* form = new QFormLayout(page);
    opt_.Ed_ExportFile = Edit(page, "Ed_ExportFile");
    // Unlike the clicked signals of the other export controls, textChanged fires for text set by
    // the program too, so SettingsToControls triggers this slot when it loads a different file
    // name.
    connect(opt_.Ed_ExportFile, &QLineEdit::textChanged, this, &TWatchForm::ApplyExportSettings);
    form->addRow(tr("Export file"), opt_.Ed_ExportFile);
    auto* time = new QHBoxLayout;
    opt_.Ed_TimeColumn = Edit(page, "Ed_TimeColumn");
    time->addWidget(opt_.Ed_TimeColumn);
    time->addWidget(new QLabel(tr("Set to ZERO for auto-detect !"), page));
    form->addRow(tr("Time column"), time);
    opt_.Ed_TimeFormat = Edit(page, "Ed_TimeFormat");
    form->addRow(tr("Time format"), opt_.Ed_TimeFormat);
    auto* separators = new QHBoxLayout;
    const char* const names[4] = {"comma", "semicolon", "TAB", "space"};
    // The button order is the index that WATCH_ButtonOfSeparator returns, so this list and that
    // function must agree. The buttons share the page as parent and therefore exclude one another.
    for (int i = 0; i < 4; ++i) {
        opt_.Rb_Separator[i] = new QRadioButton(tr(names[i]), page);
        opt_.Rb_Separator[i]->setObjectName(QStringLiteral("Rb_Separator%1").arg(i));
        connect(opt_.Rb_Separator[i], &QRadioButton::clicked, this, &TWatchForm::ApplyExportSettings);
        separators->addWidget(opt_.Rb_Separator[i]);
    }
    form->addRow(tr("Column separator"), separators);
    opt_.Chk_PeriodicExport = new QCheckBox(tr("Periodically export the 'plotted' data into the text file specified above"), page);
    opt_.Chk_PeriodicExport->setObjectName(QStringLiteral("Chk_PeriodicExport"));
    connect(opt_.Chk_PeriodicExport, &QCheckBox::clicked, this, &TWatchForm::ApplyExportSettings);
    form->addRow(opt_.Chk_PeriodicExport);
    opt_.Ed_CmdsAfterStep = Edit(page, "Ed_CmdsAfterStep");
    form->addRow(tr("Commands after every plot step"), opt_.Ed_CmdsAfterStep);
    return page;
}

// Loads the window from UConfig.Watch: grid, memory and export fields, and the window position.
// ControlsToSettings goes the other way. The options that live in WatchDiagram are shown by
// PlotOptionsToControls instead.
void TWatchForm::SettingsToControls()
{
    OptionsUpdating updating;
    const T_WatchWindowConfig& w = UConfig.Watch;
    ShowCursorControls();
    // Has to come before the grid style is read from WatchDiagram just below, or the box would
    // show the style from before loading.
    WATCH_SettingsToState();
    // Every redraw takes the grid style from its box: the box shows the stored one at once.
    opt_.Cb_GridStyle->setCurrentIndex(std::clamp(WatchDiagram.iGridStyle, 0, opt_.Cb_GridStyle->count() - 1));
    FillGrid();
    opt_.Ed_CmdsAfterStep->setText(Text(w.CmdsAfterScrollStep, sizeof w.CmdsAfterScrollStep));
    opt_.Ed_Samples->setText(QString::number(w.PlotMaxSamples));
    opt_.Ed_Channels->setText(QString::number(w.PlotMaxChannels));
    opt_.Lab_ChannelsInUse->setText(QStringLiteral("( %1 used in file)").arg(WatchPlotBuffer.Header.dwChannels));
    opt_.Ed_PlotFileName->setText(Text(w.PlotFileName, sizeof w.PlotFileName));
    opt_.Ed_ExportFile->setText(Text(w.PlotExportName, sizeof w.PlotExportName));
    opt_.Ed_TimeColumn->setText(QString::number(w.PlotExportTimeColumn));
    opt_.Ed_TimeFormat->setText(Text(w.PlotExportTimeFormat, sizeof w.PlotExportTimeFormat));
    opt_.Chk_PeriodicExport->setChecked(w.PlotExportPeriodic != 0);
    // Works on a copy, so fitting the rectangle for this session leaves the stored position as it
    // was. A width or height of zero or less means there is no usable position, and the window
    // stays where it is.
    T_WindowPosition p = w.Position;
    if (p.Width > 0 && p.Height > 0) {
        const T_WindowPosition current{x(), y(), width(), height(), 0, 0};
        CFG_ClampWindowRect(&p.Left, &p.Top, &p.Width, &p.Height, &current);
        SizeItself(QRect(p.Left, p.Top, p.Width, p.Height));
    }
    if (UConfig.WatchListAndPlotter.HideBorderAndMenus != 0) ShowBorderAndMenus(false);
}

// Collects grid, window position and the fields of the Memory and Export pages into UConfig.Watch.
// ControlsToDiagram calls it as its last step.
void TWatchForm::ControlsToSettings()
{
    T_WatchWindowConfig& w = UConfig.Watch;
    w.Position.Visible = isVisible() ? 1 : 0;
    // Position and size are taken in the normal window state alone. A maximized or minimized
    // window would otherwise replace the size to return to.
    if (windowState() == Qt::WindowNoState) {
        w.Position.Left = x();
        w.Position.Top = y();
        w.Position.Width = width();
        w.Position.Height = height();
    }
    WATCH_GridToSettings();
    CopyField(w.CmdsAfterScrollStep, opt_.Ed_CmdsAfterStep, 255);
    // Text that is not an integer, such as an empty field or "12a", leaves the previous setting in
    // place; the same holds for the other FieldInt calls here.
    FieldInt(opt_.Ed_Samples, &w.PlotMaxSamples);
    FieldInt(opt_.Ed_Channels, &w.PlotMaxChannels);
    CopyField(w.PlotFileName, opt_.Ed_PlotFileName, 255);
    CopyField(w.PlotExportName, opt_.Ed_ExportFile, 255);
    CopyField(w.PlotExportTimeFormat, opt_.Ed_TimeFormat, 255);
    FieldInt(opt_.Ed_TimeColumn, &w.PlotExportTimeColumn);
    w.PlotExportPeriodic = opt_.Chk_PeriodicExport->isChecked() ? 1 : 0;
    WATCH_DiagramToSettings();
}

// Takes over the option pages as a whole, not just the control that was touched, then passes on to
// the settings. The controls must have been filled by PlotOptionsToControls first, since whatever
// they hold overwrites the diagram.
void TWatchForm::ControlsToDiagram()
{
    T_PlotDiagram& d = WatchDiagram;
    const int c = WatchFormState.iSelectedChannel;
    // Without a selected channel the number is negative, and the channel controls then belong to
    // no channel, so they are skipped.
    if (c >= 0 && c < WATCH_CHANNELS) {
        T_PlotChannelDisplay& ch = d.Channel[c];
        // currentIndex is -1 for a box without a selection; the lower limit turns that into entry
        // 0, here and for the other styles below.
        ch.iGraphStyle = std::max(opt_.Cb_GraphStyle->currentIndex(), 0);
        // Entry 0 means 1 pixel, so the third entry gives width 3.
        ch.iPenWidth = std::clamp(opt_.Cb_PenWidth->currentIndex() + 1, 1, 6);
        // Rebuilds the curve mask from the three boxes: minimum is 1, maximum 2, average 4.
        // Minimum and average together give 5.
        ch.iValues = 0;
        for (int b = 0; b < 3; ++b)
            if (opt_.Chk_Show[b]->isChecked()) ch.iValues |= 1 << b;
    }
    // Preset with the current count, so an unreadable field changes nothing. The comparison has to
    // be made before the count is overwritten below.
    int32_t channels = d.iChannelCount;
    if (FieldInt(opt_.Ed_Channels, &channels) && channels != d.iChannelCount) {
        QMessageBox::information(this, caption_, tr("The plotter's data memory must be erased after changing the number of channels"));
    }
    d.iChannelCount = std::clamp(channels, 1, WATCH_CHANNELS);
    CopyField(d.szTimeLabelFormat, opt_.Ed_TimeLabelFormat, 80);
    CopyField(d.szDateLabelFormat, opt_.Ed_DateLabelFormat, 80);
    d.iSmallMarkerStyle = std::max(opt_.Cb_SmallMarker->currentIndex(), 0);
    d.iLargeMarkerStyle = std::max(opt_.Cb_LargeMarker->currentIndex(), 0);
    CopyField(d.szSmallMarkerInterval, opt_.Ed_SmallInterval, 80);
    CopyField(d.szLargeMarkerInterval, opt_.Ed_LargeInterval, 80);
    d.dwBackgroundColor = static_cast<uint32_t>(opt_.Pnl_BkgndColor->BackColor());
    // One panel sets both the scale and the marker colour. PlotOptionsToControls shows
    // dwScaleColor, so a marker colour of its own would not survive a pass through the controls.
    d.dwScaleColor = d.dwMarkerColor = static_cast<uint32_t>(opt_.Pnl_GridColor->BackColor());
    d.dwTimeLabelColor = static_cast<uint32_t>(opt_.Pnl_TextLabelColor->BackColor());
    d.iSplit = opt_.Chk_VerticalSplit->isChecked() ? 1 : 0;
    // Here the fallback for unreadable text is 10, not the previous value.
    d.iFirstLowerChannel = 10;
    FieldInt(opt_.Ed_UpperChannels, &d.iFirstLowerChannel);
    d.iLegendPosition = std::max(opt_.Cb_LegendPos->currentIndex(), 0);
    d.iLegendStyle = std::max(opt_.Cb_LegendDetails->currentIndex(), 0);
    d.iGridStyle = std::max(opt_.Cb_GridStyle->currentIndex(), 0);
    const QFont legend = PanelFont(opt_.Pnl_LegendFont);
    std::snprintf(d.szLegendFontName, sizeof d.szLegendFontName, "%.80s", legend.family().toStdString().c_str());
    d.iLegendFontSize = legend.pointSize();
    const QFont horizontal = PanelFont(opt_.Pnl_HorzAxisFont);
    const QFont vertical = PanelFont(opt_.Pnl_VertAxisFont);
    for (int s = 0; s < PLOT_NUM_SCALES; ++s) {
        // Depends on the numbering of the scales: those from PLOT_SCALE_TOP_UPPER upward are
        // horizontal, those below it vertical. There is one font per direction, and
        // PlotOptionsToControls reads it back from a single scale of each.
        const QFont& font = s >= PLOT_SCALE_TOP_UPPER ? horizontal : vertical;
        std::snprintf(d.Scale[s].szFontName, sizeof d.Scale[s].szFontName, "%.80s", font.family().toStdString().c_str());
        d.Scale[s].iFontSize = font.pointSize();
    }
    for (int a = 0; a < 4; ++a) {
        T_PlotScale& s = d.Scale[kScaleOfSelector[a]];
        // The first two entries of the list are "<off>" and "Percent", so entry 0 gives -1, entry
        // 1 gives 0 and "Watch Nr. 2" at entry 4 gives 3. A scale thus holds the channel number
        // plus one.
        s.iChannel = std::clamp(opt_.Cb_VertAxisChnl[a]->currentIndex() - 1, -1, WATCH_CHANNELS);
        // Visibility follows from the choice: -1 hides the axis, while 0, the percent scale, shows
        // it.
        s.iVisible = s.iChannel >= 0 ? 1 : 0;
        CopyField(s.szCaption, opt_.Ed_AxisCaption[a], 80);
    }
    // The three options are changed in an unsigned copy that is stored back once. Rb_UpdateOnce is
    // not read because it is the opposite of Rb_UpdateEveryFFT.
    auto flags = static_cast<uint32_t>(UConfig.WatchListAndPlotter.Flags);
    CFG_SetOrClearBits(opt_.Rb_UpdateEveryFFT->isChecked(), &flags, CFG_WATCH_UPDATE_EVERY_FFT);
    CFG_SetOrClearBits(opt_.Chk_StopWithAnalyser->isChecked(), &flags, CFG_WATCH_STOP_WITH_ANALYSER);
    CFG_SetOrClearBits(opt_.Chk_SameScrollSpeed->isChecked(), &flags, CFG_WATCH_SCROLL_WITH_SPECTRUM);
    UConfig.WatchListAndPlotter.Flags = static_cast<int32_t>(flags);
    // Comes last because it ends with WATCH_DiagramToSettings, which needs the new diagram values
    // in place.
    ControlsToSettings();
}

// Shows WatchDiagram and the scroll flags in the controls, the reverse of ControlsToDiagram. Edits
// not yet applied are lost, because the fields are overwritten.
void TWatchForm::PlotOptionsToControls()
{
    OptionsUpdating updating;
    const T_PlotDiagram& d = WatchDiagram;
    // With nothing selected (-1) the controls show channel 0, without changing the selection
    // itself.
    const int selected = std::clamp(WatchFormState.iSelectedChannel, 0, WATCH_CHANNELS - 1);
    for (int c = 0; c < 10; ++c) {
        SetColourPanel(opt_.Pnl_Pen[c], d.Channel[c].dwColor);
        opt_.Pnl_Pen[c]->setToolTip(ChannelName(c));
        // The selected channel's button is raised and the others are flat. For a selected channel
        // above 9 the ten buttons are all flat.
        opt_.Pnl_Pen[c]->setFlat(c != selected);
    }
    // This emits valueChanged when the number differs; the guard above keeps Ed_ModifyPenNrChange
    // from selecting the channel again.
    opt_.Ed_ModifyPenNr->setValue(selected + 1);
    const T_PlotChannelDisplay& ch = d.Channel[selected];
    opt_.Cb_GraphStyle->setCurrentIndex(std::clamp(ch.iGraphStyle, 0, opt_.Cb_GraphStyle->count() - 1));
    // Width 1 is entry 0. The outer limit keeps the entry inside the list, which has fewer widths
    // than the diagram accepts: width 6 shows the last entry, 5 pixels.
    opt_.Cb_PenWidth->setCurrentIndex(std::min(std::clamp(ch.iPenWidth, 1, 6) - 1, opt_.Cb_PenWidth->count() - 1));
    for (int b = 0; b < 3; ++b) {
        opt_.Chk_Show[b]->setChecked((ch.iValues & (1 << b)) != 0);
        // The same three bits are mirrored in the quick check boxes outside the option pages, so
        // both places agree.
        quick_[b]->setChecked((ch.iValues & (1 << b)) != 0);
    }
    opt_.Ed_Channels->setText(QString::number(d.iChannelCount));
    opt_.Ed_TimeLabelFormat->setText(Text(d.szTimeLabelFormat, sizeof d.szTimeLabelFormat));
    opt_.Ed_DateLabelFormat->setText(Text(d.szDateLabelFormat, sizeof d.szDateLabelFormat));
    opt_.Cb_SmallMarker->setCurrentIndex(std::clamp(d.iSmallMarkerStyle, 0, opt_.Cb_SmallMarker->count() - 1));
    opt_.Cb_LargeMarker->setCurrentIndex(std::clamp(d.iLargeMarkerStyle, 0, opt_.Cb_LargeMarker->count() - 1));
    opt_.Ed_SmallInterval->setText(Text(d.szSmallMarkerInterval, sizeof d.szSmallMarkerInterval));
    opt_.Ed_LargeInterval->setText(Text(d.szLargeMarkerInterval, sizeof d.szLargeMarkerInterval));
    SetColourPanel(opt_.Pnl_BkgndColor, d.dwBackgroundColor);
    SetColourPanel(opt_.Pnl_GridColor, d.dwScaleColor);
    SetColourPanel(opt_.Pnl_TextLabelColor, d.dwTimeLabelColor);
    opt_.Chk_VerticalSplit->setChecked(d.iSplit != 0);
    opt_.Ed_UpperChannels->setText(QString::number(d.iFirstLowerChannel));
    opt_.Cb_LegendPos->setCurrentIndex(std::clamp(d.iLegendPosition, 0, opt_.Cb_LegendPos->count() - 1));
    opt_.Cb_LegendDetails->setCurrentIndex(std::clamp(d.iLegendStyle, 0, opt_.Cb_LegendDetails->count() - 1));
    opt_.Cb_GridStyle->setCurrentIndex(std::clamp(d.iGridStyle, 0, opt_.Cb_GridStyle->count() - 1));
    SetFontPanel(opt_.Pnl_LegendFont, d.szLegendFontName, d.iLegendFontSize);
    SetFontPanel(opt_.Pnl_HorzAxisFont, d.Scale[PLOT_SCALE_BOTTOM_UPPER].szFontName, d.Scale[PLOT_SCALE_BOTTOM_UPPER].iFontSize);
    SetFontPanel(opt_.Pnl_VertAxisFont, d.Scale[PLOT_SCALE_LEFT_UPPER].szFontName, d.Scale[PLOT_SCALE_LEFT_UPPER].iFontSize);
    QStringList items{QStringLiteral("<off>"), QStringLiteral("Percent")};
    for (int c = 0; c < WATCH_CHANNELS; ++c) items << QStringLiteral("Watch Nr. %1").arg(c);
    for (int a = 0; a < 4; ++a) {
        const T_PlotScale& s = d.Scale[kScaleOfSelector[a]];
        // Emptying and refilling the box emits currentIndexChanged for the intermediate states.
        // That is harmless, as Cb_VertAxisChnlChange just rewrites the labels and an index of -1
        // gives an empty one.
        opt_.Cb_VertAxisChnl[a]->clear();
        opt_.Cb_VertAxisChnl[a]->addItems(items);
        // Reverses the shift in ControlsToDiagram: -1 becomes "<off>" at entry 0, and 3 becomes
        // entry 4, "Watch Nr. 2".
        opt_.Cb_VertAxisChnl[a]->setCurrentIndex(std::clamp(s.iChannel, -1, WATCH_CHANNELS) + 1);
        opt_.Ed_AxisCaption[a]->setText(Text(s.szCaption, sizeof s.szCaption));
    }
    // setChecked does not emit clicked, so the handler is called directly to enable or disable the
    // lower axes.
    Chk_VerticalSplitClick();
    // Needed even if no selection changed: a channel may have a new name, and no signal reports
    // that.
    Cb_VertAxisChnlChange();
    const int32_t flags = UConfig.WatchListAndPlotter.Flags;
    opt_.Rb_UpdateEveryFFT->setChecked((flags & CFG_WATCH_UPDATE_EVERY_FFT) != 0);
    opt_.Rb_UpdateOnce->setChecked((flags & CFG_WATCH_UPDATE_EVERY_FFT) == 0);
    opt_.Chk_StopWithAnalyser->setChecked((flags & CFG_WATCH_STOP_WITH_ANALYSER) != 0);
    opt_.Chk_SameScrollSpeed->setChecked((flags & CFG_WATCH_SCROLL_WITH_SPECTRUM) != 0);
    Chk_SameScrollSpeedAsWaterfallClick();
}

// Brings the option controls up to date and clears the request flag bOptionControlsUpdate, which
// ChooseChannelPenColor raises, for example.
void TWatchForm::UpdateOptionControls()
{
    {
        // The guard covers this block alone. Without it, setText would send the formatted,
        // possibly rounded number through Ed_ScrollRateChange and back into dblPlotInterval,
        // altering the real value merely by showing it.
        OptionsUpdating updating;
        // The buffer starts zeroed and its last byte is withheld from the formatter, so the text
        // is terminated even at full length.
        char text[64] = {};
        CLI_FormatNumber("##0.0##", WatchDiagram.dblPlotInterval, text, sizeof text - 1);
        opt_.Ed_ScrollRate->setText(QString::fromLatin1(text).trimmed());
        // The returned number is used as an index without a check and must lie in 0 to 3. Checking
        // one button releases the others of the group.
        opt_.Rb_Separator[WATCH_ButtonOfSeparator(UConfig.Watch.ColumnSeparator)]->setChecked(true);
    }
    // ControlsToDiagram skips the channel controls while nothing is selected, so a channel is
    // chosen before they are shown.
    if (WatchFormState.iSelectedChannel < 0) SelectChannel(0);
    PlotOptionsToControls();
    // Cleared after the refill, so a request raised by the calls above counts as served.
    WatchFormState.bOptionControlsUpdate = false;
    ApplySizeLock();
}

// Selects the channel first, so the selection stays even if the colour dialog is then cancelled.
void TWatchForm::ChooseChannelPenColor(int channel)
{
    if (channel < 0 || channel >= WATCH_CHANNELS) return;
    SelectChannel(channel);
    uint32_t colour = WatchDiagram.Channel[channel].dwColor;
    const std::string title = "Plotter Pen Color #" + std::to_string(channel);
    if (WIN_ChooseColor(this, title.c_str(), &colour) != 1) return;
    // The colour is kept twice, in the diagram for drawing and in the settings list for storing,
    // and both must change together. The button itself is not recoloured here; the request flag
    // below leads to UpdateOptionControls, which does that.
    WatchDiagram.Channel[channel].dwColor = colour;
    UConfig.Watch.List[channel].PenColor = static_cast<int32_t>(colour);
    WatchFormState.bOptionControlsUpdate = true;
    WatchFormState.bRedrawRequest = true;  // the legend shows the new colour
    grid_->viewport()->update();
}

// The chosen colour is put on the panel and waits there until ControlsToDiagram reads it. Any
// result other than 1 from the dialog leaves things unchanged.
void TWatchForm::ChooseColourPanel(TColorButton* panel, const char* title)
{
    auto colour = static_cast<uint32_t>(panel->BackColor());
    if (WIN_ChooseColor(this, title, &colour) != 1) return;
    SetColourPanel(panel, colour);
    if (panel == opt_.Pnl_BkgndColor) {
        // The background takes effect at once, the other colours with the next apply.
        WatchDiagram.dwBackgroundColor = colour;
        // Diagram, settings and the bitmap's brush each hold the background colour, so the
        // immediate change has to reach all three.
        UConfig.Watch.BkgndColor = static_cast<int32_t>(colour);
        bitmap_.BrushColor = colour;
        WatchFormState.bRedrawRequest = true;
    }
}

void TWatchForm::ChooseFontPanel(QPushButton* panel)
{
    // Opens with the font stored for the panel at its true size, not with the reduced one the
    // button is drawn in.
    QFontDialog dialog(PanelFont(panel), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont font = dialog.selectedFont();
    // The converted name is a temporary that lives until this call returns, which suffices because
    // SetFontPanel builds a QFont from it and keeps no pointer. The font stays on the panel until
    // ControlsToDiagram fetches it.
    SetFontPanel(panel, font.family().toLocal8Bit().constData(), font.pointSize());
}

void TWatchForm::Ed_ModifyPenNrChange()
{
    if (WatchFormState.iUpdating > 0) return;
    SelectChannel(opt_.Ed_ModifyPenNr->value() - 1);
}

// Writes the controls to the diagram and reads them back, so limited values and the quick check
// boxes show what was really taken. As ControlsToDiagram covers the other pages too, pending edits
// there are applied along with this click.
void TWatchForm::Chk_ApplyChannelSettingsClick()
{
    if (WatchFormState.iUpdating > 0) return;
    ControlsToDiagram();
    PlotOptionsToControls();
}

void TWatchForm::Chk_VerticalSplitClick()
{
    const bool split = opt_.Chk_VerticalSplit->isChecked();
    // Selectors 2 and 3 are the lower axes, which exist in a split diagram. They are merely
    // disabled and keep their contents for the next split.
    for (int a = 2; a < 4; ++a) {
        opt_.Cb_VertAxisChnl[a]->setEnabled(split);
        opt_.Ed_AxisCaption[a]->setEnabled(split);
    }
}

// Shows the channel name beside each axis selector. It only reads the boxes and writes labels, so
// unlike other handlers it needs no check of iUpdating.
void TWatchForm::Cb_VertAxisChnlChange()
{
    for (int a = 0; a < 4; ++a) {
        // Skips "<off>" and "Percent": entry 2 is channel 0. The first two entries give negative
        // numbers and an empty label.
        const int channel = opt_.Cb_VertAxisChnl[a]->currentIndex() - 2;
        opt_.Lab_AxisChannel[a]->setText(channel >= 0 ? QStringLiteral("= ") + ChannelName(channel) : QString());
    }
}

void TWatchForm::Btn_ApplyClick()
{
    pages_->setCurrentIndex(1);
    ControlsToDiagram();
    // Must follow ControlsToDiagram, which copies the interval texts into the diagram, and precede
    // the drawing that uses the markers.
    WATCH_EvaluateMarkerIntervals();
    DrawPlot(false);
}

// Runs with each change of the text, so typing 12 into an empty field applies 1 and then 12.
void TWatchForm::Ed_ScrollRateChange()
{
    if (WatchFormState.iUpdating > 0) return;
    bool ok = false;
    const double v = opt_.Ed_ScrollRate->text().trimmed().toDouble(&ok);
    // Unreadable text, such as a field just emptied, keeps the last interval, and an equal value
    // causes no needless redraw.
    if (!ok || v == WatchDiagram.dblPlotInterval) return;
    WatchDiagram.dblPlotInterval = v;
    WatchFormState.bRedrawRequest = true;
}

// Changes the colour of the rate field and nothing else; the field stays editable. The flag itself
// is stored by ControlsToDiagram, and PlotOptionsToControls calls this after setting the box.
void TWatchForm::Chk_SameScrollSpeedAsWaterfallClick()
{
    // Silver while the main display sets the pace, white otherwise.
    opt_.Ed_ScrollRate->setStyleSheet(opt_.Chk_SameScrollSpeed->isChecked() ? QStringLiteral("background-color: #C0C0C0")
                                                                             : QStringLiteral("background-color: #FFFFFF"));
}
