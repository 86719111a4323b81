// Plain rules of the start-up and the main dialog, apart from any window so
// that tests can call them directly.
#pragma once

#include "afx/AfxString.h"

// The name of a Windows version, by GetVersionEx's major and minor number:
// "Windows2000" ... "Windows8", empty for any other.
CString windowsVersionName(DWORD major, DWORD minor);

// The folder of a program file's full path, up to and with its last
// backslash.
CString programFolder(const CString &modulePath);

// The virtual COM-port driver INF beside the program: its x64 folder on
// 64-bit Windows, else its x86 folder.
CString virtualComInfPath(const CString &folder, int is64);

// 1 when Windows is 64-bit: a 64-bit process, or a 32-bit one under WOW64.
// Asking IsWow64Process alone is not enough: it says FALSE to a 64-bit
// process, which would stage the 32-bit package on 64-bit Windows.
int windowsIs64Bit();

// "<operation> failed w/err 0x<code in 8 hex digits>"; false (and no text)
// when it does not fit the error box's 200-character buffer.
bool errorText(const char *operation, DWORD code, CString &text);
