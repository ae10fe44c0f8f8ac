// Shut-down: closing the main window ends the program. FormCloseQuery may refuse after asking;
// FormClose takes everything down in a fixed order, saves the configuration and the other
// persistent state unless the user chose to exit without saving, and releases the instance
// number.
#pragma once

struct T_MainWindow;

// False when the user did not confirm the exit (only asked when ConfirmExit is set).
bool FormCloseQuery(T_MainWindow& form);

void FormClose(T_MainWindow& form);

// Shows a shut-down step on the main window (as the caption of the first macro button) and
// on the splash window, while the program is closing.
void ShowCloseProgress(const char* step);
