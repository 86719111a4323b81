// Administrator rights: the membership test, the self-elevation that the main
// dialog asks for when it opens, and the box that reports a failed check.
#pragma once

#include "afx/AfxWin32.h"

// TRUE when the calling thread's token is in the built-in Administrators
// group. Throws the Win32 error code (a DWORD) when that cannot be told.
BOOL IsRunAsAdmin();

// 0: nothing started, go on; 1: an elevated copy of the program was started;
// otherwise the Win32 error of the failed start (elevationResult). A program
// path that cannot be had in full starts nothing (0). The window is not used.
DWORD ElevateIfNeeded(HWND window);

// The "Error" box: "<operation> failed w/err 0x<code>".
void ReportError(const char *operation, DWORD code);
