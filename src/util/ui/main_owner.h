// The owner of the small dialogs that are made for one question: the main window when it exists
// (found by its object name, so that the foundation needs no link to the main window's unit).
#pragma once

#include <QApplication>
#include <QWidget>

inline QWidget* UTLUI_MainOwner()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "Telvoro") return top;
    }
    return nullptr;
}
