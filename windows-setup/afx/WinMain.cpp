// The program entry of a windowed program built on this library; linked as an
// object so that the C run-time's startup finds it.
#include "AfxApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    return AfxWinMain(instance, previous, commandLine, show);
}
