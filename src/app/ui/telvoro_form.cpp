// The main window in Qt Widgets.
#include "app/ui/telvoro_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include <functional>

#include "app/file_analysis_commands.h"
#include "app/flag_list_edit.h"
#include "app/form_resize.h"
#include "app/frequency_fields.h"
#include "app/ui/compass_tab.h"
#include "app/ui/time_tab.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/information_commands.h"
#include "app/main_window_services.h"
#include "app/shutdown.h"
#include "app/sound_thread_start.h"
#include "app/string_edit.h"
#include "app/view_commands.h"
#include "app/ui/about_form.h"
#include "app/ui/child_windows.h"
#include "app/ui/context_help.h"
#include "app/ui/file_dialog.h"
#include "app/ui/hot_key_grab.h"
#include "app/ui/macro_button_panel.h"
#include "config/user_config.h"
#include "display/display_arrangement.h"
#include "display/spectrum_buffer_preview.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/waterfall_painter.h"
#include "display/waterfall_state.h"
#include "media/file_analysis_dialog.h"
#include "media/play_list.h"
#include "media/server/ui/http_socket_notifiers.h"
#include "media/ui/audio_file_prop_dialog.h"
#include "media/ui/play_list_window.h"
#include "platform/instance_info.h"
#include "util/colour_conversion.h"
#include "util/ui/check_list_dialog.h"
#include "util/ui/color_button.h"
#include "util/ui/list_box_dialog.h"
#include "util/input_dialog.h"
#include "util/ui/debug_form.h"
#include "util/ui/input_dialog_window.h"
#include "util/ui/string_edit_dialog.h"
#include "util/ui/yes_no_dialog.h"

namespace {

// The check list with the commands' flag table.
bool ShowFlagList(const char* caption, const char* label, int helpContext, const T_FlagListEntry* entries, int count,
                  int32_t* flags)
{
    std::vector<T_ChkListEntry> table(static_cast<size_t>(std::clamp(count, 0, CHKLIST_MAX_ENTRIES - 1)) + 1);
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        table[i].Mask = entries[i].Mask;
        std::snprintf(table[i].Text, sizeof table[i].Text, "%s", entries[i].Text);
    }
    return CHKLIST_EditFlags(caption, label, helpContext, table.data(), flags, nullptr, nullptr);
}

// Calls back when the watched widget changes its size.
class TResizeWatcher : public QObject {
public:
    TResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};

// Tabs as blanks up to the next column of eight, as a terminal shows them.
QString ExpandTabs(const QString& text)
{
    QString expanded;
    int column = 0;
    for (const QChar c : text) {
        if (c == '\t') {
            do {
                expanded += ' ';
                ++column;
            } while (column % 8 != 0);
        } else {
            expanded += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return expanded;
}

}  // namespace

TImageView::TImageView(QWidget* parent, const char* name, QImage* image) : QWidget(parent), image_(image)
{
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 8);
}

void TImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (image_ == nullptr || image_->isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(QPoint(0, 0), *image_);
    if (image_->width() < width() || image_->height() < height()) {
        painter.fillRect(QRect(image_->width(), 0, width() - image_->width(), height()), Qt::black);
        painter.fillRect(QRect(0, image_->height(), width(), height() - image_->height()), Qt::black);
    }
    if (Overlay) Overlay(painter);
}

void TImageView::resizeEvent(QResizeEvent*)
{
    emit Resized();
}

TTelvoro::TTelvoro(QWidget* owner) : QMainWindow(owner)
{
    setObjectName("Telvoro");
    resize(1024, 700);
    APPUI_InstallChildForms(this);
    DEBUGFORM_Install(this, true);
    APPUI_InstallContextHelp(true);
    CreateMenus();
    CreateControls();
    APPUI_InstallMacroButtons(this, Btn_Macro,
                              [this](QObject* sender, Qt::MouseButton button) { Btn_MacroBtnMouseDown(sender, button); });
    APPUI_InstallHotKeyGrab();
    CreatePopupMenus();
    CreateViewCommandItems();
    InstallFreqScaleHandlers();
    InstallHooks();
    InstallControlPanelHooks();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(APP_TIMER_INTERVAL_MS);
    connect(Timer1, &QTimer::timeout, this, &TTelvoro::Timer1Timer);
    MainWindow_Construct(core_, "Telvoro");
    if (InstanceInfo.InstanceNr > 0) {
        QApplication::setApplicationDisplayName(QString("Telvoro [%1]").arg(InstanceInfo.InstanceNr + 1));
    }
    FormCreate(core_);
    ResizeBitmaps();
    Timer1->start();
}

TTelvoro::~TTelvoro()
{
    STREDIT_SetDialog(nullptr);
    STREDIT_SetOptionDialog(nullptr);
    FLAGLIST_SetDialog(nullptr);
    APPUI_InstallInputFileChooser(nullptr);
    WIN_InstallDialogs(false);
    AFILEPROP_SetDialog(nullptr);
    APPUI_RemoveHotKeyGrab();
    APPUI_RemoveMacroButtons();
    LISTBOX_InstallPicker(false);
    YESNO_RemoveForm();
    CHKLIST_RemoveForm();
    DEBUGFORM_Install(nullptr, false);
    APPUI_InstallContextHelp(false);
    APPUI_RemoveChildForms();
    APP_ForgetMainWindow(core_);
}

void TTelvoro::CreateControls()
{
    QWidget* central = new QWidget(this);
    QHBoxLayout* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(2);
    Pnl_Controls = new QWidget(central);
    Pnl_Controls->setObjectName("Pnl_Controls");
    QVBoxLayout* controls = new QVBoxLayout(Pnl_Controls);
    controls->setContentsMargins(2, 2, 2, 2);
    Lab_TimeNow = new QLabel("--:--:--", Pnl_Controls);
    Lab_TimeNow->setObjectName("Lab_TimeNow");
    Lab_TimeView = new QLabel("", Pnl_Controls);
    Lab_TimeView->setObjectName("Lab_TimeView");
    controls->addWidget(Lab_TimeNow);
    controls->addWidget(Lab_TimeView);
    CreateControlPages(Pnl_Controls);
    controls->addWidget(PC_Controls);
    controls->addWidget(CreateMacroButtonArea(Pnl_Controls), 1);
    // The display panel holds graph, scale and waterfall, placed by the display's own
    // arrangement (no layout manager); time scale and status button follow below it.
    QWidget* spectraColumn = new QWidget(central);
    QVBoxLayout* spectra = new QVBoxLayout(spectraColumn);
    spectra->setContentsMargins(0, 0, 0, 0);
    spectra->setSpacing(0);
    Grp_Spectra = new QWidget(spectraColumn);
    Grp_Spectra->setObjectName("Grp_Spectra");
    Img_SpectrumPlot = new TImageView(Grp_Spectra, "Img_SpectrumPlot", &core_.SpectrumPlotImage);
    Img_FreqScale1 = new TImageView(Grp_Spectra, "Img_FreqScale1", &core_.FreqScaleImage);
    Img_Waterfall = new TImageView(Grp_Spectra, "Img_Waterfall", &core_.WaterfallImage);
    Img_Timescale = new TImageView(spectraColumn, "Img_Timescale", &core_.TimescaleImage);
    Img_Timescale->setFixedHeight(24);
    Img_Timescale->Overlay = [](QPainter& painter) {
        const T_PreviewMarker& m = SpectrumBufferPreview.GetMarker();
        if (m.Height <= 0) return;
        painter.setPen(QColor::fromRgb(m.Colour));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m.Left, m.Top, m.Width - 1, m.Height - 1);
    };
    // The main loop replaces the caption with its status texts once it runs.
    ProgressButton = new QPushButton("INITIALIZING...", spectraColumn);
    ProgressButton->setObjectName("ProgressButton");
    core_.StatusLine = "INITIALIZING...";
    connect(ProgressButton, &QPushButton::clicked, this, [this] { ProgressButtonClick(APP_StatusLineSlot(core_)); });
    spectra->addWidget(Grp_Spectra, 1);
    spectra->addWidget(CreateBottomControls(spectraColumn));
    spectra->addWidget(ProgressButton);
    Grp_Spectra->installEventFilter(new TResizeWatcher(Grp_Spectra, [this] { FormResize(); }));
    // The user gives the control panel or the display more room by dragging the splitter.
    HSplit1 = new QSplitter(Qt::Horizontal, central);
    HSplit1->setObjectName("HSplit1");
    HSplit1->setChildrenCollapsible(false);
    HSplit1->addWidget(Pnl_Controls);
    HSplit1->addWidget(spectraColumn);
    HSplit1->setStretchFactor(0, 0);
    HSplit1->setStretchFactor(1, 1);
    connect(HSplit1, &QSplitter::splitterMoved, this, [this] { HSplit1Moved(); });
    columns->addWidget(HSplit1);
    setCentralWidget(central);
    for (TImageView* view : {Img_SpectrumPlot, Img_FreqScale1, Img_Waterfall, Img_Timescale}) {
        connect(view, &TImageView::Resized, this, [this] { ResizeBitmaps(); });
    }
    CreatePointerControls(controls);
}

// Sixteen buttons are taller than the panel of a 700-pixel window: they scroll in the room the
// other controls leave, so the cursor read-out and the colour controls below them stay whole.
QWidget* TTelvoro::CreateMacroButtonArea(QWidget* parent)
{
    QScrollArea* area = new QScrollArea(parent);
    area->setObjectName("Scb_MacroButtons");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    QWidget* buttons = new QWidget(area);
    QVBoxLayout* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < APP_NUM_MACRO_BUTTONS; ++i) {
        Btn_Macro[i] = new TColorButton(buttons);
        Btn_Macro[i]->setObjectName(QString("Btn_Macro%1").arg(i + 1));
        column->addWidget(Btn_Macro[i]);
    }
    column->addStretch(1);
    area->setWidget(buttons);
    return area;
}

void TTelvoro::CreateControlPages(QWidget* parent)
{
    PC_Controls = new QTabWidget(parent);
    PC_Controls->setObjectName("PC_Controls");
    // The panel gives way before the window does: a window placed small by the user keeps its size.
    PC_Controls->setMinimumSize(40, 1);
    TS_Freq = new QWidget();
    TS_Freq->setObjectName("TS_Freq");
    QGridLayout* grid = new QGridLayout(TS_Freq);
    grid->setContentsMargins(2, 2, 2, 2);
    const auto field = [this](const char* name) {
        QLineEdit* edit = new QLineEdit(TS_Freq);
        edit->setObjectName(name);
        edit->setAlignment(Qt::AlignRight);
        edit->setMinimumWidth(120);
        return edit;
    };
    Ed_VFO = field("Ed_VFO");
    Ed_DispFc = field("Ed_DispFc");
    Ed_DispSpan = field("Ed_DispSpan");
    QLabel* vfo = new QLabel("VFO", TS_Freq);
    Lab_fc_or_f1 = new QLabel("fc", TS_Freq);
    Lab_fc_or_f1->setObjectName("Lab_fc_or_f1");
    Lab_sp_or_f2 = new QLabel("sp", TS_Freq);
    Lab_sp_or_f2->setObjectName("Lab_sp_or_f2");
    grid->addWidget(vfo, 0, 0);
    grid->addWidget(Ed_VFO, 0, 1);
    grid->addWidget(Lab_fc_or_f1, 1, 0);
    grid->addWidget(Ed_DispFc, 1, 1);
    grid->addWidget(Lab_sp_or_f2, 2, 0);
    grid->addWidget(Ed_DispSpan, 2, 1);
    CreateFreqButtons(grid, 3);
    PC_Controls->addTab(TS_Freq, "Freq");
    TS_Freq->installEventFilter(new TResizeWatcher(TS_Freq, [this] { TS_FreqResize(); }));
    TS_Compass = new QWidget();
    TS_Compass->setObjectName("TS_Compass");
    PC_Controls->addTab(TS_Compass, "RDF");
    COMPASSTAB_Build(this, TS_Compass, core_);
    TIMETAB_Build(this, PC_Controls, core_);
    connect(Ed_VFO, &QLineEdit::textEdited, this, [this] { Ed_VFOChange(); });
}

void TTelvoro::Ed_VFOChange()
{
    core_.Ed_VFO.Text = Ed_VFO->text().toStdString();
    core_.Ed_VFO.Caret = Ed_VFO->cursorPosition();
    ::Ed_VFOChange(core_);
}

void TTelvoro::ShowFreqControls()
{
    const struct {
        QLineEdit* edit;
        T_FreqEdit* field;
    } fields[] = {{Ed_VFO, &core_.Ed_VFO}, {Ed_DispFc, &core_.Ed_DispFc}, {Ed_DispSpan, &core_.Ed_DispSpan}};
    for (const auto& f : fields) {
        const QString text = QString::fromStdString(f.field->Text);
        if (f.edit->text() != text) f.edit->setText(text);
        f.edit->setCursorPosition(f.field->Caret);
        QFont font = f.edit->font();
        if (font.pixelSize() != f.field->FontHeight) {
            font.setPixelSize(f.field->FontHeight);
            f.edit->setFont(font);
        }
        static const char* const kColours[] = {"", "QLineEdit { background: rgb(0, 255, 0); }",
                                               "QLineEdit { background: rgb(255, 191, 191); }"};
        f.edit->setStyleSheet(kColours[std::clamp(f.field->Colour, 0, 2)]);
    }
    Lab_fc_or_f1->setText(QString::fromStdString(core_.Lab_fc_or_f1));
    Lab_sp_or_f2->setText(QString::fromStdString(core_.Lab_sp_or_f2));
    PC_Controls->setTabText(PC_Controls->indexOf(TS_Freq), QString::fromStdString(core_.TS_FreqCaption));
}

TColorButton* TTelvoro::GetMacroButton(int index) const
{
    return Btn_Macro[index >= 0 && index < APP_NUM_MACRO_BUTTONS - 1 ? index : APP_NUM_MACRO_BUTTONS - 1];
}

void TTelvoro::Btn_MacroBtnMouseDown(QObject* sender, Qt::MouseButton button)
{
    APPUI_MacroButtonMouseDown(core_, sender, button);
}

void TTelvoro::InstallHooks()
{
    // The HTTP server's sockets report through the window's event loop.
    HTTPSRVUI_InstallSocketNotifiers(this);
    T_MainWindowHooks& h = core_.Hooks;
    h.Repaint = [this] { repaint(); };
    h.SetCaption = [this](const std::string& text) { setWindowTitle(QString::fromStdString(text)); };
    h.SetStatusLine = [this](const std::string& text) { ProgressButton->setText(QString::fromStdString(text)); };
    h.SetTimeNowLabel = [this](const std::string& text) { Lab_TimeNow->setText(QString::fromStdString(text)); };
    h.SetTimeViewLabel = [this](const std::string& text) { Lab_TimeView->setText(QString::fromStdString(text)); };
    h.SetMacroButtonCaption0 = [this](const std::string& text) { GetMacroButton(0)->setText(QString::fromStdString(text)); };
    h.ClearMacroButtonCaptions = [this] {
        for (QPushButton* button : Btn_Macro) button->setText("");
    };
    h.Close = [this] { close(); };
    h.Beep = [] { QApplication::beep(); };
    h.FormResize = [this] { FormResize(); };
    h.PlaceSpectrumImages = [this] { PlaceSpectrumImages(); };
    h.ShowMenusAndBorder = [this](bool show) { ShowMenusAndBorder(show); };
    h.ImagesChanged = [this] {
        Img_SpectrumPlot->update();
        Img_FreqScale1->update();
        Img_Waterfall->update();
        Img_Timescale->update();
        // The legend is redrawn with every palette, brightness or contrast change.
        if (Img_ColorLegend != nullptr) Img_ColorLegend->update();
    };
    h.AskYesNoCancel = [this](const char* caption, const char* text) {
        const auto answer = QMessageBox::question(this, QString::fromUtf8(caption), QString::fromUtf8(text),
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 4 : 2;
    };
    h.GetWindowRect = [this](int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
        // move() places the frame's corner and resize() sizes the client area: the same pair
        // comes back. A maximised or minimised window gives the place it returns to.
        QPoint corner = pos();
        QSize size = this->size();
        const QRect normal = normalGeometry();
        if ((isMaximized() || isMinimized() || isFullScreen()) && normal.isValid()) {
            corner = normal.topLeft() - (geometry().topLeft() - pos());
            size = normal.size();
        }
        *left = corner.x();
        *top = corner.y();
        *width = size.width();
        *height = size.height();
    };
    h.SetWindowRect = [this](int32_t left, int32_t top, int32_t width, int32_t height) {
        resize(width, height);
        move(left, top);
    };
    h.GetWaterfallSize = [this](int* width, int* height) {
        *width = Img_Waterfall->width();
        *height = Img_Waterfall->height();
    };
    h.GetGraphSize = [this](int* width, int* height) {
        *width = Img_SpectrumPlot->width();
        *height = Img_SpectrumPlot->height();
    };
    h.IsActiveWindow = [this] { return isActiveWindow(); };
    h.SetColorGroupCaption = [this](const std::string& text) { Grp_Color->setTitle(QString::fromStdString(text)); };
    h.MessageBox = [this](const char* caption, const char* text) {
        const bool columns = std::strchr(text, '\t') != nullptr;
        QMessageBox box(QMessageBox::Information, QString::fromUtf8(caption),
                        columns ? ExpandTabs(QString::fromUtf8(text)) : QString::fromUtf8(text), QMessageBox::Ok,
                        this);
        // Reports laid out in columns by tabs line up only in a fixed-pitch font.
        if (columns) {
            if (QLabel* label = box.findChild<QLabel*>("qt_msgbox_label")) {
                label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            }
        }
        box.exec();
    };
    h.RefreshPlayListWindow = [] { PLAYLIST_UpdateFormCaption(&AudioPlayList); };
    h.ShowAboutBox = [this] { ABOUT_ShowModal(this); };
    h.FreqControlsChanged = [this] { ShowFreqControls(); };
    h.ShowControlPage = [this](const std::string& page) {
        if (QWidget* tab = PC_Controls->findChild<QWidget*>(QString::fromStdString(page))) {
            PC_Controls->setCurrentWidget(tab);
        }
    };
    InstallDialogHooks();
    InstallWindowProcedureHooks();
    STREDIT_SetDialog(STREDIT_ShowDialog);
    STREDIT_SetOptionDialog(STREDIT_EditStringWithOption);
    FLAGLIST_SetDialog(ShowFlagList);
    APPUI_InstallInputFileChooser(this);
    WIN_InstallDialogs(true);
    AFILEPROP_SetDialog(AFILEPROP_ShowDialog);
    // The small dialogs every window asks with; the question and the check list stay made.
    YESNO_CreateForm(this);
    CHKLIST_CreateForm(this);
    LISTBOX_InstallPicker(true);
}

void TTelvoro::ShowMenusAndBorder(bool show)
{
    menuBar()->setVisible(show);
    setWindowFlag(Qt::FramelessWindowHint, !show);
    if (isVisible()) QMainWindow::show();
    core_.ResizePending = 1;
}

void TTelvoro::ResizeBitmaps()
{
    for (const auto& [edit, field] : {std::pair{Ed_VFO, &core_.Ed_VFO}, std::pair{Ed_DispFc, &core_.Ed_DispFc},
                                      std::pair{Ed_DispSpan, &core_.Ed_DispSpan}}) {
        field->Width = edit->width();
        field->Height = edit->height();
    }
    const QSize waterfall = Img_Waterfall->size();
    if (core_.WaterfallImage.size() != waterfall) {
        const int32_t c = UConfig.Display[0].WaterBadColor;
        QImage blank(waterfall, QImage::Format_RGB32);
        blank.fill(QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(c))));
        core_.WaterfallImage = blank;
        core_.WaterfallBitmaps[0] = blank.copy();
        core_.WaterfallBitmaps[1] = blank.copy();
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&core_.WaterfallImage, 0);
        SPECDISP_ShareWaterfallsWithAnalysers();
        DisplayUpdateRequests[8] = 1;
    }
    if (core_.SpectrumPlotImage.size() != Img_SpectrumPlot->size()) {
        core_.SpectrumPlotImage = QImage(Img_SpectrumPlot->size(), QImage::Format_RGB32);
        core_.SpectrumPlotImage.fill(Qt::black);
        DisplayUpdateRequests[11] = 1;
    }
    if (core_.TimescaleImage.size() != Img_Timescale->size()) {
        core_.TimescaleImage = QImage(Img_Timescale->size(), QImage::Format_RGB32);
        core_.TimescaleImage.fill(Qt::white);
    }
    if (core_.FreqScaleImage.size() != Img_FreqScale1->size()) {
        core_.FreqScaleImage = QImage(Img_FreqScale1->size(), QImage::Format_RGB32);
        core_.FreqScaleImage.fill(Qt::white);
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    }
}

void TTelvoro::Timer1Timer()
{
    ::Timer1Timer(core_);
    if (Timer1->interval() != MainTimerIntervalMs && MainTimerIntervalMs > 0) Timer1->setInterval(MainTimerIntervalMs);
}

void TTelvoro::FormShow()
{
    ResizeBitmaps();
    ::FormShow(core_);
}

void TTelvoro::FormResize()
{
    // Skipped before the window is first shown (showing it arranges all) and while closing;
    // the images are still placed for the panel's size.
    if (!APP_FormResize(core_, Grp_Spectra->width(), Grp_Spectra->height())) ArrangeSpectra();
    ResizeBitmaps();
}

void TTelvoro::HSplit1Moved()
{
    ResizeBitmaps();
    ::HSplit1Moved(core_, Grp_Spectra->width(), Grp_Spectra->height());
}

void TTelvoro::TS_FreqResize()
{
    ResizeBitmaps();
    ::TS_FreqResize(core_);
}

void TTelvoro::ArrangeSpectra()
{
    MainFormDisplay.PanelWidth = Grp_Spectra->width();
    MainFormDisplay.PanelHeight = Grp_Spectra->height();
    SPECDISP_ArrangeDisplay(SPECDISP_BITMAP_FILL_BAD_COLOUR);
}

void TTelvoro::PlaceSpectrumImages()
{
    const T_DISPLAY_ARRANGEMENT& r = MainFormDisplay.Arrangement;
    Img_SpectrumPlot->setGeometry(r.GraphLeft, r.GraphTop, r.GraphWidth, r.GraphHeight);
    Img_FreqScale1->setGeometry(r.ScaleLeft, r.ScaleTop, r.ScaleWidth, r.ScaleHeight);
    Img_Waterfall->setGeometry(r.WaterfallLeft, r.WaterfallTop, r.WaterfallWidth, r.WaterfallHeight);
    Img_SpectrumPlot->setVisible(r.GraphVisible);
    Img_FreqScale1->setVisible(r.ScaleVisible);
    Img_Waterfall->setVisible(r.WaterfallVisible);
}

void TTelvoro::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
        ApplyWindowLock();
    }
}

void TTelvoro::closeEvent(QCloseEvent* event)
{
    if (InstanceInfo.Closing == 0 && !FormCloseQuery(core_)) {
        event->ignore();
        return;
    }
    Timer1->stop();
    FormClose(core_);
    event->accept();
    QCoreApplication::quit();
}
