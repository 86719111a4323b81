/*
 * Binds CWnd objects to windows through a window property whose name includes the process id, so
 * FromHandlePermanent is a single GetPropA. A window with no bound object gets a temporary CWnd
 * kept in a thread-local map until DetachChildren runs for its parent. Most members pass m_hWnd
 * straight to the Win32 call of the same name. OnWndMsg dispatches through the message map and
 * records the current message, so that Default can hand it to DefWindowProc.
 */
#include "AfxApp.h"
#include "AfxGdi.h"
#include "AfxWnd.h"

namespace {

// A permanent object is kept in a property of its window, so that finding it
// takes no lock of ours: a thread that ends anywhere cannot leave the lookup
// held. The name carries the process id because any process can read a
// window's properties.
CString processPropertyName()
{
    CString name;
    // With process id 4321 the name is "NrxAfxObject.4321".
    name.Format("NrxAfxObject.%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    return name;
}

// Made before main, so that no first use has to take a lock to make it.
const CString objectPropertyName = processPropertyName();

LPCSTR objectProperty()
{
    return objectPropertyName;
}

// Temporary objects for windows without a permanent one, per thread as the
// handle lookups that make them.
thread_local std::map<HWND, std::unique_ptr<CWnd>> temporaries;

BOOL CALLBACK forgetChild(HWND child, LPARAM)
{
    // EnumChildWindows visits every descendant, not only direct children. Each one loses its
    // temporary object and has its permanent object unbound; returning TRUE keeps the enumeration
    // going.
    temporaries.erase(child);
    if (CWnd *permanent = CWnd::FromHandlePermanent(child))
        permanent->Detach();
    return TRUE;
}

} // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    if (m_hWnd)
        Detach();
}

BOOL CWnd::Attach(HWND window)
{
    // Refuses a null handle and an object that is already bound; binding to another window needs
    // Detach first.
    if (!window || m_hWnd)
        return FALSE;
    m_hWnd = window;
    // The property holds one pointer, so binding a second object to the same window replaces the
    // first in lookups.
    SetPropA(window, objectProperty(), this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND window = m_hWnd;
    // Removes the property only while it still points at this object, so detaching a stale object
    // leaves a newer binding intact.
    if (window && GetPropA(window, objectProperty()) == this)
        RemovePropA(window, objectProperty());
    m_hWnd = nullptr;
    return window;
}

CWnd *CWnd::FromHandlePermanent(HWND window)
{
    if (!window)
        return nullptr;
    return static_cast<CWnd *>(GetPropA(window, objectProperty()));
}

CWnd *CWnd::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    if (CWnd *permanent = FromHandlePermanent(window))
        return permanent;
    // operator[] creates an empty slot on the first lookup, which is then filled. The map is per
    // thread, so looking up one handle on two threads gives two temporaries.
    std::unique_ptr<CWnd> &temporary = temporaries[window];
    if (!temporary) {
        temporary = std::make_unique<CWnd>();
        temporary->m_hWnd = window;
    }
    return temporary.get();
}

bool CWnd::WalkPreTranslateTree(MSG *message)
{
    // Walks from the target window through its parents and stops after the first window without
    // WS_CHILD, so owner windows above it are never offered the message.
    for (HWND window = message->hwnd; window; window = GetParent(window)) {
        if (CWnd *target = FromHandlePermanent(window)) {
            if (target->PreTranslateMessage(message))
                return true;
        }
        if (!(GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
            break;
    }
    return false;
}

BOOL CWnd::PreTranslateMessage(MSG *)
{
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCSTR text)
{
    ::SetWindowTextA(m_hWnd, text);
}

void CWnd::GetWindowText(CString &text) const
{
    const int length = ::GetWindowTextLengthA(m_hWnd);
    // One extra char for the terminator; ReleaseBuffer then trims at the NUL. An empty window
    // gives length 0, a 1-char buffer and an empty string.
    char *buffer = text.GetBuffer(length + 1);
    ::GetWindowTextA(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    ::GetWindowRect(m_hWnd, rect);
}

CWnd *CWnd::SetFocus()
{
    // Returns the object for the window that had focus before, or null when there was none.
    return FromHandle(::SetFocus(m_hWnd));
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow()
{
    return ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::SetFont(CFont *font, BOOL redraw)
{
    // A null font sends a null handle, which tells the control to use the system font.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

void CWnd::CenterWindow()
{
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    ::SetWindowPos(m_hWnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    HWND window = m_hWnd;
    const BOOL destroyed = ::DestroyWindow(window);
    // Unbinds only when the window is really gone and the object was not already detached or
    // rebound during destruction.
    if (m_hWnd == window && !::IsWindow(window))
        Detach();
    return destroyed;
}

CWnd *CWnd::GetDlgItem(int id) const
{
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

void CWnd::SetDlgItemText(int id, LPCSTR text)
{
    ::SetDlgItemTextA(m_hWnd, id, text);
}

int CWnd::GetDlgItemText(int id, CString &text) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    const int length = ::GetWindowTextLengthA(item);
    char *buffer = text.GetBuffer(length + 1);
    ::GetWindowTextA(item, buffer, length + 1);
    text.ReleaseBuffer();
    // Returns the length of the text actually kept, which ReleaseBuffer set at the first NUL.
    return text.GetLength();
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    return ::IsDlgButtonChecked(m_hWnd, id);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

BOOL CWnd::UpdateData(BOOL save)
{
    CDataExchange exchange(this, save);
    DoDataExchange(&exchange);
    // DoDataExchange reports no failure, so the result is always TRUE.
    return TRUE;
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    AfxMessage current{message, wParam, lParam, 0};
    // The outer message is saved so that a handler which sends this window another message gets
    // its own message back for Default once the inner dispatch returns.
    const AfxMessage *outer = currentMessage_;
    currentMessage_ = &current;
    const bool handled = DispatchToMap(current);
    currentMessage_ = outer;
    *result = current.result;
    return handled;
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT *)
{
    return false;
}

LRESULT CWnd::Default()
{
    // Outside a dispatch there is no message to default, so the result is 0.
    if (!currentMessage_)
        return 0;
    return ::DefWindowProcA(m_hWnd, currentMessage_->message, currentMessage_->wParam,
                            currentMessage_->lParam);
}

void CWnd::OnPaint()
{
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT)
{
    return reinterpret_cast<HBRUSH>(Default());
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::DetachChildren()
{
    // Meant to be called during WM_DESTROY, while the children still exist to be enumerated.
    EnumChildWindows(m_hWnd, forgetChild, 0);
}

void DDX_Control(CDataExchange *exchange, int id, CWnd &control)
{
    // Binds only once; later exchanges keep the existing binding even if the handle would now
    // differ.
    if (!control.m_hWnd)
        control.Attach(::GetDlgItem(exchange->m_pDlgWnd->m_hWnd, id));
}

void DDX_Text(CDataExchange *exchange, int id, CString &value)
{
    if (exchange->m_bSaveAndValidate)
        exchange->m_pDlgWnd->GetDlgItemText(id, value);
    else
        exchange->m_pDlgWnd->SetDlgItemText(id, value);
}
