// The main window's frequency scale under the mouse, its two popups (Popup_FreqScale,
// Popup_FilterCtrl), the frequency-marker glyphs over it, the VFO field's keys and the wheel:
// Qt's events turned into the core's handlers (app/freq_scale_mouse, app/freq_scale_popup,
// app/freq_scale_zoom, app/vfo_keys).
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QWheelEvent>

#include "app/freq_scale_mouse.h"
#include "app/options_menu.h"
#include "app/freq_scale_popup.h"
#include "app/freq_scale_zoom.h"
#include "app/ui/telvoro_form.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/ui/config_dialog.h"
#include "app/vfo_keys.h"
#include "config/user_config.h"
#include "display/main_form_display.h"
#include "util/colour_conversion.h"

namespace {

// Connects the mouse, key, wheel and menu input of the main window's frequency scale to the core
// handlers that work on core_. One event filter watches the scale, the marker glyphs, the VFO
// field and the window, translates buttons and modifiers, and passes events on; the core's state
// then comes back as cursor shape, glyph positions and tool tips. The popups work in both
// directions: the core opens them through callbacks set in InstallFreqScaleHandlers, and a chosen
// item calls a core handler and refreshes the frequency controls. Img_FreqScale1 and Ed_VFO must
// exist before that method runs.
int Button(Qt::MouseButton button)
{
    return button == Qt::LeftButton ? APP_BUTTON_LEFT : button == Qt::RightButton ? APP_BUTTON_RIGHT : 0;
}

// Builds a bit mask: 1 for Shift, 2 for Alt, 4 for Ctrl, so Shift with Ctrl gives 5.
int Shift(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::AltModifier) ? 2 : 0) | ((m & Qt::ControlModifier) ? 4 : 0);
}

Qt::CursorShape Shape(T_ScaleCursor c)
{
    switch (c) {
        case T_ScaleCursor::Arrow: return Qt::ArrowCursor;
        case T_ScaleCursor::SizeWE: return Qt::SizeHorCursor;
        case T_ScaleCursor::SizeNS: return Qt::SizeVerCursor;
        case T_ScaleCursor::SplitV: return Qt::SplitVCursor;
        case T_ScaleCursor::SplitH: return Qt::SplitHCursor;
        default: return Qt::ArrowCursor;
    }
}

// Routes events of the scale, its glyphs, Ed_VFO and the window to the form's handlers.
class TFreqScaleEvents : public QObject {
public:
    TFreqScaleEvents(QObject* parent, std::function<bool(QObject*, QEvent*)> handler)
        : QObject(parent), handler_(std::move(handler))
    {
    }
    // The handler's result is the filter's result: true ends the event here, false lets the
    // watched object process it as well.
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};

// One frequency-marker glyph: a small triangle in the marker's colour.
class TMarkerGlyph : public QWidget {
public:
    TMarkerGlyph(QWidget* parent, int row, int marker) : QWidget(parent), Row(row), Marker(marker)
    {
        // The number runs on across rows, so marker 0 of row 1 follows the last marker of row 0
        // and no two glyphs share a name.
        setObjectName(QString("Img_FreqMarker%1").arg(row * CFG_NUM_FREQ_MARKERS + marker));
        setFixedSize(9, 9);
        // Without tracking, Qt would send moves only while a button is held, and the hover text
        // over a glyph would not be updated.
        setMouseTracking(true);
        hide();
    }
    int Row, Marker;
    QColor Colour = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The triangle points down and its tip is at x = 4, the middle column of the 9 pixel wide
        // widget.
        const QPoint pts[3] = {QPoint(0, 0), QPoint(8, 0), QPoint(4, 8)};
        p.setPen(Qt::black);
        p.setBrush(Colour);
        p.drawPolygon(pts, 3);
    }
};

}  // namespace

void TTelvoro::Img_FreqScale1MouseDown(int button, int x, int y)
{
    ::Img_FreqScale1MouseDown(core_, button, x, y);
    // The core handler may have changed the wanted cursor, so it is read after the call; the move
    // and release handlers do the same.
    Img_FreqScale1->setCursor(Shape(core_.FreqScale.Cursor));
}

void TTelvoro::Img_FreqScale1MouseMove(int x, int y)
{
    ::Img_FreqScale1MouseMove(core_, x, y);
    Img_FreqScale1->setCursor(Shape(core_.FreqScale.Cursor));
}

void TTelvoro::Img_FreqScale1MouseUp(int button, int x, int y)
{
    ::Img_FreqScale1MouseUp(core_, button, x, y);
    Img_FreqScale1->setCursor(Shape(core_.FreqScale.Cursor));
}

bool TTelvoro::Ed_VFOKeyDown(int key, int shift)
{
    // The core works on its own copy of the field, so the text and caret on screen are copied
    // there before the handler runs.
    core_.Ed_VFO.Text = Ed_VFO->text().toStdString();
    core_.Ed_VFO.Caret = Ed_VFO->cursorPosition();
    uint16_t code = static_cast<uint16_t>(key);
    ::Ed_VFOKeyDown(core_, true, code, shift);
    // A code of zero after the call means that the key was used up. The event filter then returns
    // true and the field itself does not see the key.
    return code == 0;
}

bool TTelvoro::FormMouseWheel(int shift, int delta, QPoint globalPos)
{
    // The core expects the pointer relative to Grp_Spectra, while the wheel event is watched on
    // the whole window, hence the way through global coordinates.
    const QPoint p = Grp_Spectra->mapFromGlobal(globalPos);
    // Stays empty unless the VFO field has the focus, so the core can tell whether it may pass the
    // wheel on as keys. Setting key to 0 reports a used key back to the core.
    T_FreqFieldKeyHandler focused;
    if (Ed_VFO->hasFocus()) {
        focused = [this](uint16_t& key, int s) {
            if (Ed_VFOKeyDown(key, s)) key = 0;
        };
    }
    return ::FormMouseWheel(core_, shift, delta, p.x(), p.y(), focused);
}

void TTelvoro::InstallFreqScaleHandlers()
{
    Img_FreqScale1->setMouseTracking(true);
    std::vector<TMarkerGlyph*> glyphs;
    for (int row = 0; row < CFG_NUM_ANALYSER_CHANNELS; ++row) {
        // The glyphs are children of the scale: Qt deletes them with it, and their positions are
        // in the scale's coordinates.
        for (int n = 0; n < CFG_NUM_FREQ_MARKERS; ++n) glyphs.push_back(new TMarkerGlyph(Img_FreqScale1, row, n));
    }
    const auto placeGlyphs = [glyphs] {
        for (TMarkerGlyph* g : glyphs) {
            const T_MarkerGlyph& m = MainFormDisplay.Glyphs[g->Row][g->Marker];
            if (m.Visible == 0) {
                g->hide();
                continue;
            }
            // The core gives the glyph's centre. For CentreX = 50 the left edge is 50 - 9 / 2 =
            // 46, which puts the tip, at column 4, on 50.
            g->move(m.CentreX - g->width() / 2, m.CentreY - g->height() / 2);
            const QColor c = QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(m.Colour)));
            // This code runs during each paint of the scale, so a glyph is asked to repaint only
            // when its colour has really changed.
            if (c != g->Colour) {
                g->Colour = c;
                g->update();
            }
            g->setToolTip(QString::fromLatin1(m.Hint));
            g->show();
        }
    };
    // The filter outlives the form's members while the window is taken apart: it compares the
    // watched objects with pointers of its own and touches the form only for user input.
    QObject* const scale = Img_FreqScale1;
    QObject* const vfo = Ed_VFO;
    QObject* const self = this;
    auto* events = new TFreqScaleEvents(this, [this, placeGlyphs, scale, vfo, self](QObject* watched, QEvent* event) {
        const QEvent::Type t = event->type();
        if (watched == scale) {
            // A filter runs before the widget's own handling, so the glyphs are put in place just
            // before the scale is painted.
            if (t == QEvent::Paint) placeGlyphs();
            // The cast below is valid only for mouse events; other types must leave here.
            if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
            auto* m = static_cast<QMouseEvent*>(event);
            if (t == QEvent::MouseButtonPress) Img_FreqScale1MouseDown(Button(m->button()), m->position().x(), m->position().y());
            if (t == QEvent::MouseMove) Img_FreqScale1MouseMove(m->position().x(), m->position().y());
            if (t == QEvent::MouseButtonRelease) Img_FreqScale1MouseUp(Button(m->button()), m->position().x(), m->position().y());
            return false;
        }
        if (t == QEvent::MouseButtonDblClick) {
            // Qt sends press, release, double click and release, so the press and release handlers
            // below also run around a double click.
            if (auto* g = dynamic_cast<TMarkerGlyph*>(watched)) {
                Img_FreqMarkerDblClick(g->Marker);
                return true;
            }
        }
        const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease;
        // The cast is tried for mouse events alone and picks out glyphs among the watched objects;
        // for other objects g is null and the checks below go on.
        if (auto* g = mouse ? dynamic_cast<TMarkerGlyph*>(watched) : nullptr) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (t == QEvent::MouseButtonPress) ::Img_FreqMarkerMouseDown(core_, Button(m->button()), g->Marker);
            if (t == QEvent::MouseMove) {
                // The event's position is relative to the glyph, but the core wants scale
                // coordinates: x = 4 in a glyph that stands at 46 becomes 50.
                const QPoint p = g->mapTo(Img_FreqScale1, m->position().toPoint());
                ::Img_FreqMarkerMouseMove(core_, g->Marker, p.x(), p.y());
                g->setToolTip(QString::fromStdString(core_.FreqScale.MarkerInfo));
                placeGlyphs();
            }
            if (t == QEvent::MouseButtonRelease) {
                ::Img_FreqMarkerMouseUp(core_);
                // The glyphs follow the core's new state at once instead of waiting for the next
                // paint of the scale.
                placeGlyphs();
            }
            return false;
        }
        if (watched == vfo && t == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const int key = k->key() == Qt::Key_Up ? APP_KEY_UP
                            : k->key() == Qt::Key_Down ? APP_KEY_DOWN
                            : (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? APP_KEY_RETURN
                                                                                         : 0;
            // Keys other than the arrows and the two Enter keys map to 0 and go to the field as
            // normal typing. The test for 0 must come first, because Ed_VFOKeyDown reports a code
            // of 0 as used.
            return key != 0 && Ed_VFOKeyDown(key, Shift(k->modifiers()));
        }
        if (watched == self && t == QEvent::Wheel) {
            auto* w = static_cast<QWheelEvent*>(event);
            const int delta = w->angleDelta().y();
            const bool handled = FormMouseWheel(Shift(w->modifiers()), delta, w->globalPosition().toPoint());
            return handled;
        }
        return false;
    });
    Img_FreqScale1->installEventFilter(events);
    for (TMarkerGlyph* g : glyphs) g->installEventFilter(events);
    Ed_VFO->installEventFilter(events);
    // Qt passes a wheel event that a child did not accept on to its parents, so the filter on the
    // window also gets wheel turns made over its child widgets.
    installEventFilter(events);

    Popup_FreqScale = new QMenu(this);
    Popup_FreqScale->setObjectName("Popup_FreqScale");
    // Each item made here calls its core handler first and ShowFreqControls after it, so the
    // controls show the values the handler has just set.
    const auto item = [this](QMenu* menu, const char* name, const char* caption, void (*handler)(T_MainWindow&)) {
        return AddItem(menu, name, caption, [this, handler] {
            handler(core_);
            ShowFreqControls();
        });
    };
    item(Popup_FreqScale, "Pop_ZoomIn", "Zoom in", ::Pop_ZoomInClick);
    item(Popup_FreqScale, "Pop_FScale_ZoomOutHalf", "Zoom out", ::Pop_FScale_ZoomOutHalfClick);
    item(Popup_FreqScale, "Pop_FScaleZoomOutComplete", "Zoom out completely", ::Pop_FScaleZoomOutCompleteClick);
    item(Popup_FreqScale, "Pop_Center1PixPerBin", "Center with 1 pixel / bin", ::Pop_Center1PixPerBinClick);
    Popup_FreqScale->addSeparator();
    item(Popup_FreqScale, "PM_FScale_SetVFO", "Set radio's VFO/NCO", ::PM_FScale_SetVFOClick);
    item(Popup_FreqScale, "PM_FScale_SetFilter1Center", "Set Filter 1 center", ::PM_FScale_SetFilter1CenterClick);
    item(Popup_FreqScale, "PM_FScale_SetFilter2Center", "Set Filter 2 center", ::PM_FScale_SetFilter2CenterClick);
    item(Popup_FreqScale, "Pop_SetDecoderFreq", "Set digimode frequency", ::Pop_SetDecoderFreqClick);
    item(Popup_FreqScale, "Pop_SetMarker1", "Set Marker 1", ::Pop_SetMarker1Click);
    item(Popup_FreqScale, "Pop_SetMarker2", "Set Marker 2", ::Pop_SetMarker2Click);
    item(Popup_FreqScale, "Pop_SetMarker3", "Set Marker 3", ::Pop_SetMarker3Click);
    Popup_FreqScale->addSeparator();
    item(Popup_FreqScale, "Pop_SplitFreqScale", "Split frequency scale", ::Pop_SplitFreqScaleClick)->setCheckable(true);
    item(Popup_FreqScale, "PM_FscaleShowRadioStations", "Show radio stations", ::PM_FscaleShowRadioStationsClick)
        ->setCheckable(true);
    item(Popup_FreqScale, "PM_Fscale_More", "More ..", ::PM_Fscale_MoreClick);
    item(Popup_FreqScale, "FS_Menu_FFTsettings", "FFT settings ...", ::WF_Menu_FFTsettingsClick);
    // aboutToShow comes before the menu is visible, so the state of its items is taken from the
    // core at each opening.
    connect(Popup_FreqScale, &QMenu::aboutToShow, this,
            [this] { ApplyPopupState(Popup_FreqScale, Popup_FreqScalePopup(core_)); });
    // The core gives a point relative to the scale, while Qt places a popup in screen coordinates.
    // popup() returns at once and does not wait for a choice.
    core_.FreqScale.PopupFreqScale = [this](int32_t x, int32_t y) {
        Popup_FreqScale->popup(Img_FreqScale1->mapToGlobal(QPoint(x, y)));
    };

    Popup_FilterCtrl = new QMenu(this);
    Popup_FilterCtrl->setObjectName("Popup_FilterCtrl");
    // These four items are disabled and serve as text lines. They start empty and get their texts
    // when the core opens the menu.
    for (const char* name : {"PM_FilterControl", "PM_FilterF1", "PM_FilterF2", "PM_FilterF3"}) {
        AddItem(Popup_FilterCtrl, name, "", {})->setEnabled(false);
    }
    Popup_FilterCtrl->addSeparator();
    item(Popup_FilterCtrl, "PM_FilterMuted", "Mute output of this filter", ::PM_FilterMutedClick)->setCheckable(true);
    item(Popup_FilterCtrl, "PM_Filter_USB", "USB (2700 Hz)", ::PM_Filter_USBClick);
    item(Popup_FilterCtrl, "PM_Filter_LSB", "LSB (2700 Hz)", ::PM_Filter_LSBClick);
    item(Popup_FilterCtrl, "PM_Filter_CW", "CW-wide (500 Hz)", ::PM_Filter_CWClick);
    item(Popup_FilterCtrl, "PM_Filter_CW_narrow", "CW-narrow (100 Hz)", ::PM_Filter_CW_narrowClick);
    item(Popup_FilterCtrl, "PM_Filter_CW_ExtraNarrow", "CW- extra narrow (30 Hz)", ::PM_Filter_CW_ExtraNarrowClick);
    item(Popup_FilterCtrl, "PM_FilterMore", "More .. (open filter control panel)", ::PM_FilterMoreClick);
    core_.FreqScale.PopupFilterCtrl = [this](int32_t x, int32_t y) {
        T_FilterPopupTexts texts;
        // Without texts for the filter under the pointer the menu is not opened at all.
        if (!GetFilterPopupTexts(core_, core_.FreqScale.PopupFilter, &texts)) return;
        Item("PM_FilterF1")->setText(QString::fromStdString(texts.F1));
        Item("PM_FilterF2")->setText(QString::fromStdString(texts.F2));
        Item("PM_FilterF3")->setText(QString::fromStdString(texts.F3));
        Item("PM_FilterControl")->setText(QString::fromStdString(texts.Control));
        Item("PM_FilterMuted")->setChecked(texts.Muted);
        Popup_FilterCtrl->popup(Img_FreqScale1->mapToGlobal(QPoint(x, y)));
    };

    // The spectrum graph's popup zooms too.
    if (QMenu* spectrum = findChild<QMenu*>("PopupSpectrum")) {
        // The spectrum popup must already exist as a child of the window when this method runs;
        // otherwise the two items are left out.
        spectrum->addSeparator();
        item(spectrum, "MI_SPC_ZoomIn", "Zoom in", ::MI_SPC_ZoomInClick);
        item(spectrum, "MI_SPC_ZoomOut", "Zoom out", ::MI_SPC_ZoomOutClick);
    }
}

void TTelvoro::Img_FreqMarkerDblClick(int marker)
{
    // The marker's row on the configuration dialog's markers page, ready to be edited.
    if (marker < 0 || ShowConfigDialogPage(0, core_.SelectedDisplaySection, "Ts_Markers") == 0) return;
    // The dialog is looked up after the page was shown, and both the dialog and its grid are
    // checked before use.
    auto* dialog = qobject_cast<TConfigDlg*>(APPUI_ChildForm(CHILD_CONFIG_DIALOG));
    if (dialog == nullptr) return;
    if (auto* grid = dialog->findChild<QTableWidget*>("Sg_Markers")) {
        grid->setFocus();
        // The grid is one row ahead of the marker index, so marker 0 selects row 1; ShowMarker
        // takes the index unchanged.
        grid->selectRow(marker + 1);
    }
    dialog->ShowMarker(marker);
}
