// The Windows program's entry point.
#include "host_main.h"

#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    return vantric::runHost();
}
