/*
 * Holds the one application object in a file-level pointer that its constructor sets, and runs it.
 * AfxWinMain stores the instance handle and calls InitInstance; on failure it destroys any main
 * window and returns ExitInstance, and otherwise it runs Run's message loop, which also ends in
 * ExitInstance. The free Afx functions read this pointer for the main window, the name and the
 * message-box owner. The name defaults to the executable's file name without its directory and
 * extension.
 */
#include "AfxApp.h"

#include "AfxDialog.h"

namespace {

CWinApp *theApplication = nullptr;

CString programBaseName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString name = path;
    // ReverseFind gives -1 when there is no backslash, so Mid(0) keeps the whole name.
    // "C:\x\setup.exe" becomes "setup.exe", then "setup".
    name = name.Mid(name.ReverseFind('\\') + 1);
    const int dot = name.ReverseFind('.');
    // Requiring dot > 0 keeps a name that starts with a dot, such as ".cfg", whole.
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(57670, &CWinApp::OnHelp) // ID_HELP
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName)
{
    appName_ = appName ? CString(appName) : programBaseName();
    // m_pszAppName points into appName_, which this object owns, so it stays valid while the
    // application object lives.
    m_pszAppName = appName_;
    theApplication = this;
}

CWinApp::~CWinApp()
{
    // Clears the pointer only when it still refers to this object, so destroying an older object
    // leaves a newer one registered.
    if (theApplication == this)
        theApplication = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    MSG message;
    // GetMessage returns 0 for WM_QUIT and -1 on error, and both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!CWnd::WalkPreTranslateTree(&message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return ExitInstance();
}

void CWinApp::SetRegistryKey(LPCSTR key)
{
    registryKey_ = key;
    m_pszRegistryKey = registryKey_;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR id) const
{
    return LoadCursorA(nullptr, id);
}

void CWinApp::OnHelp() {}

CWinApp *AfxGetApp()
{
    return theApplication;
}

CWnd *AfxGetMainWnd()
{
    return theApplication ? theApplication->m_pMainWnd : nullptr;
}

LPCSTR AfxGetAppName()
{
    if (theApplication)
        return theApplication->m_pszAppName;
    // With no application object, the name is worked out once and kept for the rest of the
    // process.
    static const CString name = programBaseName();
    return name;
}

HINSTANCE AfxGetResourceHandle()
{
    return GetModuleHandleA(nullptr);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CWinApp *app = AfxGetApp();
    if (!app)
        return -1;
    app->m_hInstance = instance;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

int AfxMessageBox(LPCSTR text, UINT type, UINT)
{
    // An icon is added only when the caller gave none: exclamation for OK and OK/Cancel, question
    // for Yes/No and Yes/No/Cancel. Other button sets stay without one.
    if ((type & MB_ICONMASK) == 0) {
        const UINT buttons = type & MB_TYPEMASK;
        if (buttons == MB_OK || buttons == MB_OKCANCEL)
            type |= MB_ICONEXCLAMATION;
        else if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL)
            type |= MB_ICONQUESTION;
    }
    // Prefers the application's frontmost window as owner and falls back to whatever window is
    // active.
    HWND owner = CDialog::GetSafeOwner(nullptr);
    if (!owner)
        owner = GetActiveWindow();
    return MessageBoxA(owner, text, AfxGetAppName(), type);
}
