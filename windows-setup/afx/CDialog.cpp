#include "AfxDialog.h"

#include "AfxApp.h"

namespace {

// EndDialog of another thread, on its way to the dialog's thread.
const UINT endDialogMessage = RegisterWindowMessageA("NrxAfxEndDialog");

} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd *parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
}

HWND CDialog::GetSafeOwner(CWnd *parent, const CWnd *self)
{
    HWND owner = parent ? parent->m_hWnd : nullptr;
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    if (owner)
        return owner;

    CWnd *mainWindow = AfxGetMainWnd();
    if (!mainWindow || mainWindow == self || !mainWindow->m_hWnd)
        return nullptr;
    // The window in front of the main window: a modal dialog opened from it,
    // or one opened from that dialog in turn. Following the last active
    // popup step by step finds it also where the system keeps that popup per
    // owner rather than for the whole group.
    owner = mainWindow->m_hWnd;
    for (int depth = 0; depth < 32; ++depth) {
        HWND popup = GetLastActivePopup(owner);
        if (!popup || popup == owner || (self && popup == self->m_hWnd) || !::IsWindowVisible(popup))
            break;
        owner = popup;
    }
    return owner;
}

INT_PTR CDialog::DoModal()
{
    HWND owner = GetSafeOwner(m_pParentWnd, this);
    const bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner)
        ::EnableWindow(owner, FALSE);

    modal_ = true;
    continueModal_ = true;
    modalResult_ = -1;
    HWND window = CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner,
                                     DialogProc, reinterpret_cast<LPARAM>(this));
    if (window) {
        if (continueModal_ && !::IsWindowVisible(window))
            ::ShowWindow(window, SW_SHOWNORMAL);
        RunModalLoop();
    }

    // Hide first and give the owner back its input before the window goes,
    // so that activation returns to the owner rather than to another program.
    if (m_hWnd)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (disabledOwner)
        ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    DestroyWindow();
    modal_ = false;
    return window ? modalResult_ : -1;
}

void CDialog::RunModalLoop()
{
    MSG message;
    while (continueModal_) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT belongs to the outer loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0)
            break;
        if (!WalkPreTranslateTree(&message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

BOOL CDialog::Create(UINT templateId, CWnd *parent)
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    modal_ = false;
    HWND window =
        CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(templateId),
                           parent ? parent->m_hWnd : nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

void CDialog::EndDialog(int result)
{
    HWND window = m_hWnd;
    if (!window)
        return;
    // The modal loop's state belongs to the dialog's thread: another thread
    // hands the end over through the queue, behind what it posted before.
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        ::PostMessageA(window, endDialogMessage, static_cast<WPARAM>(result), 0);
        return;
    }
    if (modal_) {
        modalResult_ = result;
        continueModal_ = false;
        // Wakes the modal loop when this runs inside a message sent from
        // another thread or process (a device arrival): GetMessage handles
        // such a message and goes on waiting for one posted.
        ::PostMessageA(window, WM_NULL, 0, 0);
    } else {
        ::ShowWindow(window, SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG *message)
{
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST)
        return ::IsDialogMessageA(m_hWnd, message);
    return FALSE;
}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *dialog = reinterpret_cast<CDialog *>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        dialog->Attach(window);
        return dialog->OnInitDialog();
    }
    auto *dialog = reinterpret_cast<CDialog *>(GetWindowLongPtrA(window, DWLP_USER));
    if (!dialog)
        return FALSE;

    if (message == endDialogMessage) {
        dialog->EndDialog(static_cast<int>(wParam));
        return TRUE;
    }
    if (message == WM_SETCURSOR && AfxWaitCursorActive()) {
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514))); // IDC_WAIT
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }

    LRESULT result = 0;
    bool handled = dialog->OnWndMsg(message, wParam, lParam, &result);
    if (!handled && message == WM_DELETEITEM) {
        const auto *item = reinterpret_cast<const DELETEITEMSTRUCT *>(lParam);
        if (CWnd *control = FromHandlePermanent(item->hwndItem))
            handled = control->OnChildNotify(message, wParam, lParam, &result);
    }
    if (message == WM_DESTROY) {
        dialog->DetachChildren();
    } else if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, DWLP_USER, 0);
        dialog->Detach();
        return FALSE;
    }
    if (!handled)
        return FALSE;

    // These answer through the return value; every other one through
    // DWLP_MSGRESULT.
    const bool direct = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
                        message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
                        message == WM_QUERYDRAGICON;
    if (direct)
        return static_cast<INT_PTR>(result);
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}
