// CWnd: a C++ object bound to a window handle. Objects bound with Attach (or
// by DDX_Control) are "permanent": FromHandlePermanent finds them, and the
// modal loop offers them PreTranslateMessage. Binding does not subclass the
// window; messages reach C++ only through the dialog procedure of CDialog.
#pragma once

#include "AfxMessageMap.h"
#include "AfxString.h"

#include <map>
#include <memory>

class CDataExchange;
class CFont;

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    BOOL Attach(HWND window);
    HWND Detach();
    static CWnd *FromHandlePermanent(HWND window);
    // A permanent object, or a temporary one that lives until the window's
    // top-level dialog is destroyed.
    static CWnd *FromHandle(HWND window);

    // Gives `message` to the PreTranslateMessage of every permanent object
    // from message->hwnd up to its top-level window; true when one took it.
    static bool WalkPreTranslateTree(MSG *message);
    virtual BOOL PreTranslateMessage(MSG *message);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    void SetWindowText(LPCSTR text);
    void GetWindowText(CString &text) const;
    int GetWindowTextLength() const;
    BOOL ShowWindow(int command);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    CWnd *SetFocus();
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow();
    HICON SetIcon(HICON icon, BOOL bigIcon);
    void SetFont(CFont *font, BOOL redraw = TRUE);
    int GetDlgCtrlID() const;
    void CenterWindow();
    virtual BOOL DestroyWindow();

    CWnd *GetDlgItem(int id) const;
    void SetDlgItemText(int id, LPCSTR text);
    int GetDlgItemText(int id, CString &text) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    UINT IsDlgButtonChecked(int id) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // A box owned by this window; no caption means the application name.
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

    // Moves data between the controls and the members (DoDataExchange):
    // save = TRUE reads the controls.
    BOOL UpdateData(BOOL save = TRUE);

    // Routes one message of this window through the message map. Returns
    // true when a handler took it (result in *result).
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

    // A message that a control sends its dialog about itself (such as
    // WM_DELETEITEM), handed by the dialog to the control's bound object.
    // Returns true when taken (result in *result).
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

protected:
    virtual void DoDataExchange(CDataExchange *) {}

    // For handlers that want the normal behaviour of the current message
    // (DefWindowProc); returns its result.
    LRESULT Default();

    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
    afx_msg HCURSOR OnQueryDragIcon();

    // Forgets temporary objects and unbinds permanent ones of the children of
    // this window (called when it is destroyed).
    void DetachChildren();

    DECLARE_MESSAGE_MAP()

private:
    const AfxMessage *currentMessage_ = nullptr;
};

// Data exchange between dialog controls and members.
class CDataExchange {
public:
    CDataExchange(CWnd *dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate)
    {
    }
    CWnd *m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id` (once; later calls keep it).
void DDX_Control(CDataExchange *exchange, int id, CWnd &control);
// Copies the control's text into `value` (save) or `value` into the control.
void DDX_Text(CDataExchange *exchange, int id, CString &value);
