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

// 1 when Windows is 64-bit, from the width of this process (32 or 64 bits)
// and the answer of IsWow64Process (`wow64Answered` false when the function
// is missing or failed): a 64-bit process always runs on 64-bit Windows, a
// 32-bit one only under WOW64. Asking IsWow64Process alone is not enough: it
// says FALSE to a 64-bit process, which would stage the 32-bit package.
int windowsIs64Bit(int processBits, bool wow64Answered, BOOL wow64);
// The same for the calling process.
int windowsIs64Bit();

// The result of the self-elevation from the start of the elevated copy:
// 1 when it started; 0 when the user declined (ERROR_CANCELLED); otherwise
// the error code.
DWORD elevationResult(BOOL started, DWORD error);

// A path from GetModuleFileNameA is usable only when it has a length and was
// not cut at the buffer's size (`length` equal to `bufferSize`).
bool modulePathComplete(DWORD length, DWORD bufferSize);

// "<operation> failed w/err 0x<code in 8 hex digits>"; false (and no text)
// when it does not fit the error box's 200-character buffer.
bool errorText(const char *operation, DWORD code, CString &text);
