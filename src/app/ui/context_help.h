// F1 opens the help page of what has the focus: the help context of the focused widget or of
// its nearest parent that has one (the widget property "helpContext").
#pragma once

class QWidget;

// The help context of the widget or of its nearest parent with one; 0 for none.
int APPUI_HelpContextOf(const QWidget* widget);

// Installs (true) or removes (false) the application-wide F1 handling.
void APPUI_InstallContextHelp(bool install);
