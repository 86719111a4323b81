// The Win32 headers in the one order that works for every user: Winsock 2
// must come before <windows.h>.
#pragma once

#include <winsock2.h>

#include <windows.h>
