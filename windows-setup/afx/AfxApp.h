// The application object and the program-wide helpers.
//
// Exactly one CWinApp-derived object is defined as a global; its constructor
// registers it. WinMain (the afxmain object library) calls AfxWinMain, which
// runs InitInstance and, when that returns TRUE, the message loop.
#pragma once

#include "AfxMessageMap.h"
#include "AfxString.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    // No name: the application name is the program file's base name.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd *m_pMainWnd = nullptr;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop; returns ExitInstance's result.
    virtual int Run();

    // Only remembers the key: nothing is kept in the registry.
    void SetRegistryKey(LPCSTR key);
    HICON LoadIcon(UINT id) const;
    HCURSOR LoadStandardCursor(LPCSTR id) const;

    // The standard help command: there is no help file, so nothing opens.
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    CString appName_;
    CString registryKey_;
};

// The application object (null in programs without one, such as tests).
CWinApp *AfxGetApp();
// The application's main window, or null.
CWnd *AfxGetMainWnd();
// The application's name; without an application object, the program file's
// base name.
LPCSTR AfxGetAppName();
// Where dialog, bitmap and icon resources come from: the program's own file.
HINSTANCE AfxGetResourceHandle();

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// A box captioned with the application name and owned by the window in front
// of the main window (CDialog::GetSafeOwner), else by the active window.
// Without an icon flag, OK and OK/Cancel boxes get the exclamation icon and
// Yes/No boxes the question icon.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// Nothing to do: no ActiveX controls are hosted.
inline void AfxEnableControlContainer() {}
