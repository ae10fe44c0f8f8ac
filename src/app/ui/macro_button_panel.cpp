// The macro buttons of the main window.
#include "app/ui/macro_button_panel.h"

#include <QMouseEvent>
#include <QPointer>

#include <array>
#include <utility>

#include "app/macro_buttons.h"
#include "script/ui/macro_button_editor.h"
#include "util/ui/color_button.h"

namespace {

// Mouse-down, not click, runs a button: a right click edits it, and the button need not be
// released over itself.
class TMacroButtonMouse : public QObject {
public:
    TMacroButtonMouse(QObject* parent, T_MacroButtonMouseDown mouseDown)
        : QObject(parent), mouseDown_(std::move(mouseDown))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // False lets the event go on to the button, so releases, moves and painting work as usual.
        if (event->type() != QEvent::MouseButtonPress) return false;
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        if (mouseDown_) mouseDown_(watched, b);
        // A right press stops here, after the handler has run; other presses still reach the
        // button, which can then show itself pressed.
        return b == Qt::RightButton;
    }

private:
    T_MacroButtonMouseDown mouseDown_;
};

// Each pointer turns null when its button is destroyed, which is what the null checks in the
// view's callbacks rely on.
std::array<QPointer<TColorButton>, CFG_NUM_MACRO_BUTTONS> g_buttons;

}  // namespace

void APPUI_InstallMacroButtons(QWidget* owner, TColorButton* const* buttons, T_MacroButtonMouseDown mouseDown)
{
    // One filter serves all the buttons, as the watched object tells them apart. The owner, being
    // its parent, deletes it.
    auto* mouse = new TMacroButtonMouse(owner, std::move(mouseDown));
    for (int i = 0; i < CFG_NUM_MACRO_BUTTONS; ++i) {
        TColorButton* b = buttons[i];
        g_buttons[static_cast<size_t>(i)] = b;
        b->setText(QString("M%1").arg(i + 1));
        b->setToolTip("Programmable button, right-click to edit macro, left-click to execute");
        b->installEventFilter(mouse);
    }
    // The callback outlives this call, so it holds a guarded pointer: once the owner is destroyed,
    // the editor gets a null owner instead of a dangling one.
    QPointer<QWidget> editorOwner = owner;
    T_MacroButtonView view;
    view.SetCaption = [](int index, const std::string& caption) {
        if (TColorButton* b = g_buttons[static_cast<size_t>(index)]) b->setText(QString::fromStdString(caption));
    };
    // The face in the system's 0x00BBGGRR, -1 the standard face; the hover face follows it.
    view.SetColour = [](int index, int32_t colour) {
        TColorButton* b = g_buttons[static_cast<size_t>(index)];
        if (b == nullptr) return;
        const int32_t face = colour < 0 ? TColorButton::kSystemColour : colour;
        b->SetBackColor(face);
        b->SetHoverColor(face);
    };
    view.EditMacro = [editorOwner](const char* caption, int mode, T_MacroDef* definition) {
        return MACROEDIT_EditMacro(editorOwner.data(), caption, mode, definition);
    };
    APP_SetMacroButtonView(view);
}

void APPUI_RemoveMacroButtons()
{
    // The core gets an empty view first, so it no longer holds the callbacks when the pointers
    // they use are cleared.
    APP_SetMacroButtonView({});
    for (auto& b : g_buttons) b = nullptr;
}

void APPUI_MacroButtonMouseDown(T_MainWindow& core, QObject* sender, Qt::MouseButton button)
{
    if (sender == nullptr) return;
    // A button other than right or middle, such as a side button, counts as left.
    const int mouse = button == Qt::RightButton    ? APP_MOUSE_RIGHT
                      : button == Qt::MiddleButton ? APP_MOUSE_MIDDLE
                                                   : APP_MOUSE_LEFT;
    RunOrEditMacroButton(core, mouse, MacroButtonIndexFromName(sender->objectName().toLatin1().constData()));
}
