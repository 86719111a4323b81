#include "CSetupApp.h"

#include "CSetupDlg.h"
#include "PrinterParameterSettings.h"

#include <commctrl.h>
#include <shlobj.h>

namespace {

constexpr const char *startCaption = "QELT Printer Driver - Setup";
// A rescan asked to end finishes its pass step and stops its probe worker
// within that worker's 2 s bound.
constexpr DWORD rescanExitBoundMs = 5000;

} // namespace

CSetupApp theApp;

BEGIN_MESSAGE_MAP(CSetupApp, CWinApp)
ON_COMMAND(57670, &CWinApp::OnHelp) // ID_HELP
END_MESSAGE_MAP()

CSetupApp::CSetupApp() = default;

CSetupApp::~CSetupApp() = default;

int CSetupApp::ExitInstance()
{
    // A rescan may outlive its dialog by up to 25 s after "Return": end it
    // before the program's global objects go.
    return ExitAfterRescan(rescanExitBoundMs, [this] { return CWinApp::ExitInstance(); });
}

BOOL CSetupApp::InitInstance()
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\{05CA3573-B449-4e0b-83F5-7FD612E378E9}");
    const DWORD mutexError = GetLastError();

    if (mutexError == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr,
                    "Another application is already running. Please terminate the previous application.",
                    startCaption, MB_ICONERROR);
    } else if (!IsUserAnAdmin()) {
        MessageBoxA(
            nullptr,
            "Administrator Privileges required to install Printer Drivers.\nRight Click the \"Setup\" "
            "application and select \"Run As...\" and log in as Administrator.",
            startCaption, MB_ICONERROR);
    } else {
        InitCommonControls();
        CWinApp::InitInstance();
        AfxEnableControlContainer();
        SetRegistryKey("Local AppWizard-Generated Applications");
        CSetupDlg dialog(nullptr);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        // The dialog object ends here; leave no dangling main window.
        m_pMainWnd = nullptr;
    }

    if (mutex)
        CloseHandle(mutex);
    return FALSE;
}
