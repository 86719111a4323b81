// CDialog: a dialog from a resource template, run modally (DoModal, with our
// own message loop so that PreTranslateMessage sees every message) or
// modelessly (Create). Its dialog procedure hands every message to the
// message map; IDOK and IDCANCEL end up in the virtual OnOK and OnCancel
// unless a derived map routes them elsewhere.
#pragma once

#include "AfxWnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    explicit CDialog(UINT templateId = 0, CWnd *parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // Modeless: the window exists (and shows, when the template says
    // WS_VISIBLE) until DestroyWindow or the object's destruction.
    virtual BOOL Create(UINT templateId, CWnd *parent = nullptr);

    // Ends the modal loop with `result` (a modeless dialog is hidden). From
    // another thread it is posted to the dialog's thread and takes effect
    // after the messages posted before it.
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG *message) override;

    // The window that owns a dialog or box opened with `parent`: the parent's
    // top-level window; without a parent, the window in front of the
    // application's main window (its last active popup, which is the modal
    // dialog on top), else the main window itself; null without a main window.
    static HWND GetSafeOwner(CWnd *parent, const CWnd *self = nullptr);

protected:
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd *m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RunModalLoop();

    bool modal_ = false;
    bool continueModal_ = false;
    INT_PTR modalResult_ = -1;

    DECLARE_MESSAGE_MAP()
};

// The newer dialog base; nothing differs here.
class CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)

public:
    explicit CDialogEx(UINT templateId = 0, CWnd *parent = nullptr) : CDialog(templateId, parent) {}
};
