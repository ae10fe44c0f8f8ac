// The macro buttons of the main window.
#include "app/ui/macro_button_panel.h"

#include <QMouseEvent>
#include <QPointer>

#include <array>

#include "app/macro_buttons.h"
#include "script/ui/macro_button_editor.h"
#include "util/colour_conversion.h"

namespace {

// Mouse-down, not click, runs a button: a right click edits it, and the button need not be
// released over itself.
class TMacroButtonMouse : public QObject {
public:
    TMacroButtonMouse(QObject* parent, T_MainWindow& core) : QObject(parent), core_(core) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress) return false;
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        const int mouse = b == Qt::RightButton ? APP_MOUSE_RIGHT : b == Qt::MiddleButton ? APP_MOUSE_MIDDLE : APP_MOUSE_LEFT;
        MacroButtonClicked(core_, mouse, MacroButtonIndexFromName(watched->objectName().toLatin1().constData()));
        return b == Qt::RightButton;
    }

private:
    T_MainWindow& core_;
};

std::array<QPointer<QPushButton>, CFG_NUM_MACRO_BUTTONS> g_buttons;

}  // namespace

void APPUI_InstallMacroButtons(QWidget* owner, QPushButton* const* buttons, T_MainWindow& core)
{
    auto* mouse = new TMacroButtonMouse(owner, core);
    for (int i = 0; i < CFG_NUM_MACRO_BUTTONS; ++i) {
        QPushButton* b = buttons[i];
        g_buttons[static_cast<size_t>(i)] = b;
        b->setText(QString("M%1").arg(i + 1));
        b->setToolTip("Programmable button, right-click to edit macro, left-click to execute");
        b->installEventFilter(mouse);
    }
    QPointer<QWidget> editorOwner = owner;
    T_MacroButtonView view;
    view.SetCaption = [](int index, const std::string& caption) {
        if (QPushButton* b = g_buttons[static_cast<size_t>(index)]) b->setText(QString::fromStdString(caption));
    };
    view.SetColour = [](int index, int32_t colour) {
        QPushButton* b = g_buttons[static_cast<size_t>(index)];
        if (b == nullptr) return;
        if (colour < 0) {
            b->setStyleSheet(QString());
            return;
        }
        const QColor c = QColor::fromRgb(UTL_ColorRefToQRgb(static_cast<uint32_t>(colour)));
        // Background and hover alike.
        b->setStyleSheet(QString("QPushButton, QPushButton:hover { background-color: %1; }").arg(c.name()));
    };
    view.EditMacro = [editorOwner](const char* caption, int mode, T_MacroDef* definition) {
        return MACROEDIT_EditMacro(editorOwner.data(), caption, mode, definition);
    };
    APP_SetMacroButtonView(view);
}

void APPUI_RemoveMacroButtons()
{
    APP_SetMacroButtonView({});
    for (auto& b : g_buttons) b = nullptr;
}
