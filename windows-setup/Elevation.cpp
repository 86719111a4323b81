/*
 * Tests membership in the Administrators group. When it is missing, the program starts itself
 * again with the runas verb and hands back a status for the caller to act on.
 */
#include "Elevation.h"

#include "SetupRules.h"

#include <shellapi.h>

BOOL IsRunAsAdmin()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    DWORD error = ERROR_SUCCESS;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, &administrators)) {
        error = GetLastError();
    } else if (!CheckTokenMembership(nullptr, administrators, &member)) {
        error = GetLastError();
    }
    // The SID is freed before the throw on both failure paths.
    if (administrators)
        FreeSid(administrators);
    if (error != ERROR_SUCCESS)
        throw error;
    return member;
}

DWORD ElevateIfNeeded(HWND)
{
    try {
        if (IsRunAsAdmin())
            return 0;
    } catch (DWORD error) {
        ReportError("IsRunAsAdmin", error);
        return 0;
    }

    char path[MAX_PATH] = {};
    // A truncated path could name another program, so nothing is started.
    if (!modulePathComplete(GetModuleFileNameA(nullptr, path, MAX_PATH), MAX_PATH))
        return 0;

    SHELLEXECUTEINFOA execute{};
    execute.cbSize = sizeof execute;
    execute.lpVerb = "runas";
    execute.lpFile = path;
    execute.hwnd = nullptr;
    execute.nShow = SW_SHOWNORMAL;
    const BOOL started = ShellExecuteExA(&execute);
    return elevationResult(started, started ? ERROR_SUCCESS : GetLastError());
}

void ReportError(const char *operation, DWORD code)
{
    CString text;
    if (errorText(operation, code, text))
        MessageBoxA(nullptr, text, "Error", MB_ICONERROR);
}
