// Open and save dialogs for a T_FileDialogRequest: Qt's own dialog (the same on every desktop,
// and one that tests can answer), the request's filter in Qt's form.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "app/main_window.h"

// Runs the dialog; false when cancelled, else the chosen name is in request.FileName. A save
// dialog asks before it replaces a file.
bool APPUI_RunFileDialog(QWidget* owner, T_FileDialogRequest& request, bool save);

// The open dialog of the analysis input (several files at once, each must exist), owned by the
// given window; nullptr takes it away again. Fits T_InputFileChooser.
void APPUI_InstallInputFileChooser(QWidget* owner);
bool APPUI_ChooseInputFiles(const char* title, const char* filter, int filterIndex, const char* initialName,
                            std::vector<std::string>* names, int* chosenFilter);
