// Program entry. The main window and its start-up come later; for now the program
// starts its foundation and says what it is.
#include <cstdio>

#include "util/memory.h"

int main()
{
    UTL_Init();
    std::printf("Telvoro: the main window is not built yet.\n");
    return 0;
}
