// The program entry: the application object, the splash window, the instance check, the main
// window and the message loop.
#pragma once

int WinMain(int argc, char** argv);
