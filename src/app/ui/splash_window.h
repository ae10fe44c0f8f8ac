// The splash window: a small window with a headline and one line of progress text, shown
// during start-up and shut-down. It draws the texts the splash module keeps.
#pragma once

// Installs the splash module's window hooks (the window is created on the first
// SplashScreen_Open). Needs the application object.
void SPLASH_InstallWindow();
