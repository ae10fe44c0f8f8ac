// Program entry: hands over to the main window's start-up.
#include "app/ui/win_main.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
