// The palette editor window.
#include "display/ui/palette_editor_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/splash_screen.h"
#include "config/config_store.h"
#include "config/user_config.h"
#include "util/help_launcher.h"

namespace {

// Lets the user draw the colour curves of a palette with the mouse. EditInWindow runs a modal form
// on a copy of the caller's palette and copies it back only after OK. The image widget passes
// mouse positions to the form, which converts them to an entry and a value, changes the ticked
// channels and redraws just the entries concerned. PALEDITUI_Install connects all this to the
// palette code and supplies the parent window.
constexpr int kHelpContext = 500;
// A QPointer becomes null when the main window is destroyed, so a form created later has no parent
// instead of a dangling one.
QPointer<QWidget> g_MainWindow;

// Returning the widget with its own type lets creation, naming and assignment to a typed member
// fit into one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* Readout(const char* name)
{
    auto* label = Named(new QLabel("-----"), name);
    label->setMinimumWidth(40);
    return label;
}

bool EditInWindow(T_LogPalette* palette)
{
    TPaletteEditorForm form(g_MainWindow.data());
    // The palette must be in place before exec, because showing the form draws it. It replaces the
    // grey ramp set by the constructor.
    form.Palette = *palette;
    if (form.exec() != QDialog::Accepted) return false;
    *palette = form.Palette;
    return true;
}

}  // namespace

// The widget starts without a parent because the scroll area adopts it in setWidget. The form
// pointer only leads back for the mouse calls and owns nothing.
TPaletteImage::TPaletteImage(TPaletteEditorForm* form) : QWidget(nullptr), form_(form)
{
    // Without tracking, Qt sends move events only while a button is held, and the readouts would
    // stand still as the mouse passes over the image.
    setMouseTracking(true);
}

void TPaletteImage::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Bitmap);
}

void TPaletteImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        form_->Img_HistogramMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
    }
}

void TPaletteImage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A move event names no single button as its cause, so the held state comes from buttons();
    // press and release use button().
    form_->Img_HistogramMouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0);
}

void TPaletteImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        form_->Img_HistogramMouseUp(event->position().toPoint().x(), event->position().toPoint().y());
    }
}

TPaletteEditorForm::TPaletteEditorForm(QWidget* owner) : QDialog(owner)
{
    SplashScreen_SetText(nullptr, "creating color palette editor");
    setObjectName("PaletteEditorForm");
    setWindowTitle("Color Palette Editor");
    PALEDIT_InitGreyRamp(&Palette);

    GRP_Histogram = Named(new QGroupBox("Color Histogram"), "GRP_Histogram");
    ScrollBox1 = Named(new QScrollArea, "ScrollBox1");
    Img_Histogram = Named(new TPaletteImage(this), "Img_Histogram");
    ScrollBox1->setWidget(Img_Histogram);
    ScrollBox1->setMinimumSize(PALEDIT_IMAGE_WIDTH + 4, PALEDIT_IMAGE_HEIGHT + 4);
    auto* groupLayout = new QVBoxLayout(GRP_Histogram);
    groupLayout->addWidget(ScrollBox1);

    LAB_MouseX = Readout("LAB_MouseX");
    LAB_MouseY = Readout("LAB_MouseY");
    LAB_Red = Readout("LAB_Red");
    LAB_Green = Readout("LAB_Green");
    LAB_Blue = Readout("LAB_Blue");
    CHK_Red = Named(new QCheckBox("Red"), "CHK_Red");
    CHK_Green = Named(new QCheckBox("Green"), "CHK_Green");
    CHK_Blue = Named(new QCheckBox("Blue"), "CHK_Blue");
    CB_EditMode = Named(new QComboBox, "CB_EditMode");
    // The order of the items matters, since LinesMode recognises "Lines" by its index 1.
    CB_EditMode->addItems({"Points", "Lines"});
    CB_EditMode->setCurrentIndex(0);
    Btn_OK = Named(new QPushButton("OK"), "Btn_OK");
    Btn_Cancel = Named(new QPushButton("Cancel"), "Btn_Cancel");
    Btn_Help = Named(new QPushButton("Help"), "Btn_Help");

    auto* readouts = new QHBoxLayout;
    const std::pair<const char*, QLabel*> pairs[] = {
        {"X=", LAB_MouseX}, {"Y=", LAB_MouseY}, {"R=", LAB_Red}, {"G=", LAB_Green}, {"B=", LAB_Blue}};
    for (const auto& [caption, label] : pairs) {
        readouts->addWidget(new QLabel(caption));
        readouts->addWidget(label);
    }
    readouts->addStretch();
    auto* controls = new QHBoxLayout;
    for (QCheckBox* c : {CHK_Red, CHK_Green, CHK_Blue}) controls->addWidget(c);
    controls->addSpacing(20);
    controls->addWidget(new QLabel("Edit Mode"));
    controls->addWidget(CB_EditMode);
    controls->addStretch();
    for (QPushButton* b : {Btn_OK, Btn_Cancel, Btn_Help}) controls->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GRP_Histogram);
    layout->addLayout(readouts);
    layout->addLayout(controls);

    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, [] { HELP_ShowTopic(kHelpContext); });
    SplashScreen_SetText(nullptr, "created color palette editor");
}

void TPaletteEditorForm::showEvent(QShowEvent* event)
{
    // The bitmap is sized and drawn before the base class handles the event, so it is ready for
    // the first paint.
    FormActivate();
    QDialog::showEvent(event);
}

void TPaletteEditorForm::FormActivate()
{
    const T_WindowPosition& pos = UConfig.PaletteEditorForm;
    // A stored coordinate below -19 means there is no usable position, and the form stays where it
    // is: -20 is ignored, while -10 is used. The result is then clamped to the screen in either
    // case.
    int32_t left = pos.Left < -19 ? x() : pos.Left;
    int32_t top = pos.Top < -19 ? y() : pos.Top;
    CFG_ClampPointToScreen(&left, &top);
    move(left, top);
    if (pos.Width > 0 && pos.Height > 0) resize(pos.Width, pos.Height);
    Img_Histogram->setFixedSize(PALEDIT_IMAGE_WIDTH, PALEDIT_IMAGE_HEIGHT);
    // A new QImage holds undefined pixels, so all 256 entries are drawn straight after it is
    // created.
    Img_Histogram->Bitmap = QImage(PALEDIT_IMAGE_WIDTH, PALEDIT_IMAGE_HEIGHT, QImage::Format_RGB32);
    DrawEntries(0, 255);
}

// OK, Cancel and closing the window all end in done, so the geometry is stored here for each of
// them, whether or not the palette is accepted.
void TPaletteEditorForm::done(int result)
{
    // The position is remembered only for the normal window state.
    T_WindowPosition& pos = UConfig.PaletteEditorForm;
    if (!isMinimized() && !isMaximized()) {
        pos.Left = x();
        pos.Top = y();
        pos.Width = width();
        pos.Height = height();
    }
    pos.Visible = 0;
    pos.FormStyle = 0;
    QDialog::done(result);
}

void TPaletteEditorForm::DrawEntries(int i1, int i2)
{
    PALEDIT_DrawEntries(&Img_Histogram->Bitmap, Palette, i1, i2);
    ++redraws_;
    // The bitmap is already changed at this point; update only schedules a paint, and Qt may merge
    // several requests into one.
    Img_Histogram->update();
}

T_PaletteEditChannels TPaletteEditorForm::Channels() const
{
    return {CHK_Red->isChecked(), CHK_Green->isChecked(), CHK_Blue->isChecked()};
}

bool TPaletteEditorForm::LinesMode() const
{
    return CB_EditMode->currentIndex() == 1;
}

void TPaletteEditorForm::SetEntry(int index, int value)
{
    // The redraw is limited to the one entry and skipped when PALEDIT_SetEntry returns false.
    if (PALEDIT_SetEntry(&Palette, Channels(), index, value)) DrawEntries(index, index);
}

void TPaletteEditorForm::DrawLine(int i1, int a, int i2, int b)
{
    // A line may be dragged to the left, so the redraw range is put in order: from entry 200 to
    // entry 50 it covers 50 to 200.
    if (PALEDIT_DrawLine(&Palette, Channels(), i1, a, i2, b)) DrawEntries(std::min(i1, i2), std::max(i1, i2));
}

void TPaletteEditorForm::Img_HistogramMouseDown(int x, int y)
{
    const int entry = PALEDIT_EntryAt(x);
    const int value = PALEDIT_ValueAt(y);
    // In lines mode a press only records the starting point; the palette changes with the first
    // move or the release. In points mode the press sets the entry at once.
    if (LinesMode()) {
        anchorIndex_ = entry;
        anchorValue_ = value;
    } else {
        SetEntry(entry, value);
    }
}

void TPaletteEditorForm::Img_HistogramMouseMove(int x, int y, bool leftButton)
{
    const int entry = PALEDIT_EntryAt(x);
    const int value = PALEDIT_ValueAt(y);
    LAB_MouseX->setText(QString::number(entry));
    LAB_MouseY->setText(QString::number(value));
    if (leftButton) {
        if (!LinesMode()) {
            SetEntry(entry, value);
        } else if (anchorIndex_ < 0) {
            anchorIndex_ = entry;
            anchorValue_ = value;
        } else {
            // The starting point stays fixed during the drag, so every move draws from it to the
            // current position, directly into the palette.
            DrawLine(anchorIndex_, anchorValue_, entry, value);
        }
    }
    // The entry is read after the edit above, so the readouts show the new colour during a drag.
    const T_PaletteEntry& e = Palette.palPalEntry[entry];
    // Integer division rounds the percentage down: 255 gives 100, 254 gives 99 and 128 gives 50.
    LAB_Red->setText(QString::number(e.peRed * 100 / 255) + "%");
    LAB_Green->setText(QString::number(e.peGreen * 100 / 255) + "%");
    LAB_Blue->setText(QString::number(e.peBlue * 100 / 255) + "%");
}

void TPaletteEditorForm::Img_HistogramMouseUp(int x, int y)
{
    // The line is finished at the exact point of release, which the last move need not have
    // reached.
    if (LinesMode() && anchorIndex_ >= 0) DrawLine(anchorIndex_, anchorValue_, PALEDIT_EntryAt(x), PALEDIT_ValueAt(y));
    // A negative index marks that there is no starting point. It is reset in both modes, so a
    // later drag cannot continue from an old one.
    anchorIndex_ = -1;
    anchorValue_ = -1;
}

void PALEDITUI_Install(QWidget* mainWindow)
{
    g_MainWindow = mainWindow;
    PALEDIT_SetEditorEntry(EditInWindow);
}
