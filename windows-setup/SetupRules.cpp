/*
 * Plain start-up helpers: naming the Windows version, finding the program folder and driver INF,
 * telling 64-bit Windows, reading the elevation result, checking a module path and formatting an
 * error message.
 */
#include "SetupRules.h"

#include <cstdio>

CString windowsVersionName(DWORD major, DWORD minor)
{
    struct Version {
        DWORD major;
        DWORD minor;
        const char *name;
    };
    static const Version names[] = {
        {5, 0, "Windows2000"},  {5, 1, "WindowsXP"}, {5, 2, "Windows2003"},
        {6, 0, "WindowsVista"}, {6, 1, "Windows7"},  {6, 2, "Windows8"},
    };
    for (const Version &version : names) {
        if (version.major == major && version.minor == minor)
            return version.name;
    }
    return CString();
}

CString programFolder(const CString &modulePath)
{
    // ReverseFind gives -1 without a backslash, so Left(0) yields an empty folder; for
    // C:\a\setup.exe it yields C:\a\.
    return modulePath.Left(modulePath.ReverseFind('\\') + 1);
}

CString virtualComInfPath(const CString &folder, int is64)
{
    // Only is64 equal to 1 picks x64; any other value, 0 included, gives the x86 path.
    return folder + (is64 == 1 ? "x64\\ousb_dev_serial_x64.inf" : "x86\\ousb_dev_serial_x86.inf");
}

int windowsIs64Bit(int processBits, bool wow64Answered, BOOL wow64)
{
    if (processBits == 64)
        return 1;
    return wow64Answered && wow64 ? 1 : 0;
}

int windowsIs64Bit()
{
    using IsWow64ProcessFunction = BOOL(WINAPI *)(HANDLE, PBOOL);
    // Looked up by name: when kernel32 lacks it the pointer is null, answered stays false, and a
    // 32-bit process then counts as 32-bit Windows.
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    const bool answered = isWow64Process && isWow64Process(GetCurrentProcess(), &wow64);
    return windowsIs64Bit(static_cast<int>(sizeof(void *) * 8), answered, wow64);
}

DWORD elevationResult(BOOL started, DWORD error)
{
    if (started)
        return 1;
    return error == ERROR_CANCELLED ? 0 : error;
}

bool modulePathComplete(DWORD length, DWORD bufferSize)
{
    return length > 0 && length < bufferSize;
}

bool errorText(const char *operation, DWORD code, CString &text)
{
    char buffer[200];
    const int length = std::snprintf(buffer, sizeof buffer, "%s failed w/err 0x%08lx", operation,
                                     static_cast<unsigned long>(code));
    // A negative length is an encoding error and one of 200 or more means snprintf cut the text;
    // either way text stays unchanged.
    if (length < 0 || length >= static_cast<int>(sizeof buffer))
        return false;
    text = buffer;
    return true;
}
