// The window layer of the child-window registry (app/window_registry.h): a factory per form that
// this version has, the forms held by QPointer (null again once a form is gone), and the core's
// hooks built from them with the ordinary QWidget operations.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "app/window_registry.h"

struct T_ChildFormFactory {
    // Makes the form (owned by the main window unless the factory says otherwise).
    std::function<QWidget*()> Make{};
    // For a form that its own unit keeps: the form while it exists, else null. Destroying it is
    // then left to Destroy.
    std::function<QWidget*()> Current{};
    std::function<void()> Destroy{};
    // Optional: pages by name (default: the tab of that name in the form's first tab widget),
    // the analyser and channel a settings dialog edits, placement into and from the settings
    // (default: the form's geometry).
    std::function<void(QWidget*, const std::string& page, const std::string& subPage)> ShowPage{};
    std::function<void(QWidget*, int analyser, int channel)> SetEditedChannel{};
    std::function<void(QWidget*, T_WindowPosition*)> SavePosition{};
    std::function<void(QWidget*, const T_WindowPosition*)> RestorePosition{};
    // Optional: the form run as a modal set-up step; true when closed with Ok.
    std::function<bool(QWidget*)> RunModal{};
};

// Installs the form's factory and its hooks in the core's registry.
void APPUI_RegisterChildForm(T_ChildForm form, T_ChildFormFactory factory);
// Removes them (the form, when it exists, is destroyed).
void APPUI_UnregisterChildForm(T_ChildForm form);
// The form while it exists, else null.
QWidget* APPUI_ChildForm(T_ChildForm form);
// The main window as window number 1, and the factories of the forms this version has.
void APPUI_InstallChildForms(QWidget* mainWindow);
void APPUI_RemoveChildForms();

// The status tip of a menu item whose window this version does not have.
constexpr const char* APPUI_NOT_AVAILABLE_TIP = "not available in this version";
