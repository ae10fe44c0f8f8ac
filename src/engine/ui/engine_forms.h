// What the engine's two windows share: their registration as numbered child windows (made
// once, owned by the main window, found through their unit's form variable) and the saving of
// their placement.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ui/child_windows.h"
#include "config/config_store.h"

// Registers a form kept in `current` (null while it does not exist) that the factory makes as a
// child of the main window, so that it goes with it.
template <typename Form>
void ENGINEUI_RegisterForm(T_ChildForm number, QWidget* mainWindow, Form** current)
{
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    factory.Make = [main, current] {
        return static_cast<QWidget*>(*current != nullptr ? *current : new Form(main.data()));
    };
    factory.Current = [current] { return static_cast<QWidget*>(*current); };
    factory.Destroy = [current] { delete *current; };
    factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<Form*>(w)->SaveWindowPosition(); };
    factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) { static_cast<Form*>(w)->RestoreWindowPosition(); };
    APPUI_RegisterChildForm(number, factory);
}

// Stores the window's place (in its normal state only), its stay-on-top style and whether it
// is visible.
inline void ENGINEUI_SavePlacement(const QWidget* form, T_WindowPosition* p)
{
    if (!form->isMinimized() && !form->isMaximized()) {
        p->Left = form->geometry().left();
        p->Top = form->geometry().top();
        p->Width = form->geometry().width();
        p->Height = form->geometry().height();
    }
    p->FormStyle = (form->windowFlags() & Qt::WindowStaysOnTopHint) != 0 ? 1 : 0;
    p->Visible = form->isVisible() ? 1 : 0;
}
