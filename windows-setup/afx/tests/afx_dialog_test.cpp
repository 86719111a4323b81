// Dialogs of the layer: message-map dispatch, data exchange, the modal loop,
// and the class library's message box.
#include "afx/Afx.h"
#include "afx_test_resource.h"

#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace windowdriver;

namespace {

// The caption by which the driver threads find the test dialog.
constexpr const char *testCaption = "Layer test dialog";
constexpr UINT endWith42 = WM_APP + 2;

// Each handler appends a label to calls, so a test can compare exactly which handlers ran and in
// what order.
class RecordingDialog : public CDialog {
public:
    // One brush per dialog, so the handle OnCtlColor returns can be compared with brush().
    RecordingDialog() : CDialog(IDD_TEST_DIALOG) { brush_.CreateSolidBrush(RGB(1, 2, 3)); }
    std::vector<std::string> calls;
    HBRUSH brush() const { return brush_; }

protected:
    afx_msg void OnButton() { calls.push_back("button"); }
    afx_msg void OnEditChange() { calls.push_back("edit change"); }
    afx_msg void OnComboChange() { calls.push_back("combo change"); }
    afx_msg void OnListChange() { calls.push_back("list change"); }
    afx_msg void OnListClick(NMHDR *header, LRESULT *result)
    {
        // Setting *result makes 77 the return value of the WM_NOTIFY send.
        calls.push_back("list click from " + std::to_string(header->idFrom));
        *result = 77;
    }
    afx_msg LRESULT OnAppMessage(WPARAM wParam, LPARAM lParam)
    {
        calls.push_back("app message");
        // The "user message" row sends 2 and 3 and expects 5 back.
        return static_cast<LRESULT>(wParam) + lParam;
    }
    afx_msg LRESULT OnEndWith42(WPARAM, LPARAM)
    {
        EndDialog(42);
        return 0;
    }
    afx_msg HBRUSH OnCtlColor(CDC *, CWnd *control, UINT kind)
    {
        // For WM_CTLCOLORSTATIC, kind is CTLCOLOR_STATIC (6), and the id is that of the control
        // passed in lParam.
        calls.push_back("color " + std::to_string(kind) + " for " + std::to_string(control->GetDlgCtrlID()));
        return brush_;
    }
    // This handle is the direct result of the dialog procedure, as checked in
    // DirectResultsOfDialogProcedures.
    afx_msg HCURSOR OnQueryDragIcon() { return LoadCursorA(nullptr, IDC_CROSS); }
    void OnOK() override
    {
        calls.push_back("ok");
        // Calling the base keeps the dialog ending with IDOK after the call is recorded.
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        calls.push_back("cancel");
        CDialog::OnCancel();
    }

private:
    CBrush brush_;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
ON_BN_CLICKED(IDC_TEST_BUTTON, &RecordingDialog::OnButton)
ON_EN_CHANGE(IDC_TEST_EDIT, &RecordingDialog::OnEditChange)
ON_CBN_SELCHANGE(IDC_TEST_COMBO, &RecordingDialog::OnComboChange)
ON_LBN_SELCHANGE(IDC_TEST_LIST, &RecordingDialog::OnListChange)
ON_NOTIFY(NM_CLICK, IDC_TEST_LIST, &RecordingDialog::OnListClick)
ON_MESSAGE(WM_APP + 1, &RecordingDialog::OnAppMessage)
ON_MESSAGE(endWith42, &RecordingDialog::OnEndWith42)
ON_WM_CTLCOLOR()
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

// A derived map comes first; what it leaves out goes to the base's.
class DerivedDialog : public RecordingDialog {
protected:
    // Mapped to the same control and code as the base's OnButton, so only this handler runs when
    // the derived map is searched first.
    afx_msg void OnButtonHere() { calls.push_back("derived button"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedDialog, RecordingDialog)
ON_BN_CLICKED(IDC_TEST_BUTTON, &DerivedDialog::OnButtonHere)
END_MESSAGE_MAP()

LRESULT sendCommand(HWND dialog, int id, int code)
{
    // lParam carries the control's handle, as a genuine notification does.
    return SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

LRESULT sendNotify(HWND dialog, int id, UINT code)
{
    // idFrom is what OnListClick reports, so the expected text names the list's ID.
    NMHDR header{GetDlgItem(dialog, id), static_cast<UINT_PTR>(id), code};
    return SendMessageA(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
}

TEST(MessageMap, RoutesMessagesToTheirHandlers)
{
    struct Row {
        const char *what;
        std::function<LRESULT(HWND)> send;
        std::vector<std::string> calls;
        // When checkResult is false the send's return value is not compared.
        bool checkResult;
        LRESULT result;
    };
    // "code of another control" shows that both the ID and the notification code must match an
    // entry, and "real click" lets the button itself send BN_CLICKED.
    const Row rows[] = {
        {"button click",
         [](HWND d) { return sendCommand(d, IDC_TEST_BUTTON, BN_CLICKED); },
         {"button"},
         false,
         0},
        {"real click",
         [](HWND d) { return SendMessageA(GetDlgItem(d, IDC_TEST_BUTTON), BM_CLICK, 0, 0); },
         {"button"},
         false,
         0},
        {"unmapped button",
         [](HWND d) { return sendCommand(d, IDC_TEST_OTHER_BUTTON, BN_CLICKED); },
         {},
         false,
         0},
        {"edit change",
         [](HWND d) { return sendCommand(d, IDC_TEST_EDIT, EN_CHANGE); },
         {"edit change"},
         false,
         0},
        {"combo change",
         [](HWND d) { return sendCommand(d, IDC_TEST_COMBO, CBN_SELCHANGE); },
         {"combo change"},
         false,
         0},
        {"list change",
         [](HWND d) { return sendCommand(d, IDC_TEST_LIST, LBN_SELCHANGE); },
         {"list change"},
         false,
         0},
        {"code of another control",
         [](HWND d) { return sendCommand(d, IDC_TEST_COMBO, EN_CHANGE); },
         {},
         false,
         0},
        {"IDOK", [](HWND d) { return sendCommand(d, IDOK, BN_CLICKED); }, {"ok"}, false, 0},
        {"IDCANCEL", [](HWND d) { return sendCommand(d, IDCANCEL, BN_CLICKED); }, {"cancel"}, false, 0},
        {"notify",
         [](HWND d) { return sendNotify(d, IDC_TEST_LIST, NM_CLICK); },
         {"list click from 204"},
         true,
         77},
        {"unmapped notify", [](HWND d) { return sendNotify(d, IDC_TEST_LIST, NM_DBLCLK); }, {}, false, 0},
        {"user message", [](HWND d) { return SendMessageA(d, WM_APP + 1, 2, 3); }, {"app message"}, true, 5},
        {"control colour",
         [](HWND d) {
             HDC dc = GetDC(d);
             // The DC travels in wParam and the control's handle in lParam, as the system sends
             // them.
             const LRESULT brush = SendMessageA(d, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_TEST_EDIT)));
             ReleaseDC(d, dc);
             return brush;
         },
         {"color 6 for 202"},
         false,
         0},
    };
    for (const Row &row : rows) {
        // A fresh dialog for each row keeps calls limited to that row's send.
        RecordingDialog dialog;
        ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
        const LRESULT result = row.send(dialog.m_hWnd);
        EXPECT_EQ(dialog.calls, row.calls) << row.what;
        if (row.checkResult) {
            EXPECT_EQ(result, row.result) << row.what;
        }
        // The colour row's expected result is a handle known only at run time, so it is compared
        // here rather than through Row.result.
        if (std::string(row.what) == "control colour") {
            EXPECT_EQ(result, reinterpret_cast<LRESULT>(dialog.brush()));
        }
    }
}

TEST(MessageMap, DerivedEntriesComeFirst)
{
    DerivedDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    // The button goes to the derived handler; the edit change, absent from the derived map, falls
    // through to the base's.
    sendCommand(dialog.m_hWnd, IDC_TEST_BUTTON, BN_CLICKED);
    sendCommand(dialog.m_hWnd, IDC_TEST_EDIT, EN_CHANGE);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"derived button", "edit change"}));
}

TEST(MessageMap, DirectResultsOfDialogProcedures)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    EXPECT_EQ(SendMessageA(dialog.m_hWnd, WM_QUERYDRAGICON, 0, 0),
              reinterpret_cast<LRESULT>(LoadCursorA(nullptr, IDC_CROSS)));
}

class ExchangeDialog : public CDialog {
public:
    ExchangeDialog() : CDialog(IDD_TEST_DIALOG) {}
    CEdit m_edit;
    CComboBox m_combo;
    CListBox m_list;
    CString m_text;

protected:
    // DDX_Control binds each wrapper to the control with that ID; DDX_Text moves m_text in
    // whichever direction the exchange runs.
    void DoDataExchange(CDataExchange *exchange) override
    {
        DDX_Control(exchange, IDC_TEST_EDIT, m_edit);
        DDX_Control(exchange, IDC_TEST_COMBO, m_combo);
        DDX_Control(exchange, IDC_TEST_LIST, m_list);
        DDX_Text(exchange, IDC_TEST_TEXT, m_text);
    }
};

TEST(DataExchange, BindsControlsAndMovesText)
{
    ExchangeDialog dialog;
    // Set before Create, so the exchange during OnInitDialog writes it into the control.
    dialog.m_text = "from the member";
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    HWND edit = GetDlgItem(dialog.m_hWnd, IDC_TEST_EDIT);
    HWND text = GetDlgItem(dialog.m_hWnd, IDC_TEST_TEXT);

    // OnInitDialog exchanged towards the controls.
    EXPECT_EQ(dialog.m_edit.m_hWnd, edit);
    // The bound wrapper is the permanent object for the edit's handle.
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &dialog.m_edit);
    EXPECT_EQ(windowText(text), "from the member");

    setText(text, "typed by the user");
    // UpdateData(TRUE) reads the controls into the members.
    dialog.UpdateData(TRUE);
    EXPECT_EQ(dialog.m_text, "typed by the user");
    // A second exchange must not rebind or clear an existing binding.
    dialog.UpdateData(TRUE);
    EXPECT_EQ(dialog.m_edit.m_hWnd, edit) << "a second exchange keeps the binding";

    // The bound wrappers work on their controls.
    dialog.m_combo.AddString("COM1:");
    dialog.m_combo.AddString("LPT1:");
    dialog.m_combo.SetCurSel(1);
    CString entry;
    dialog.m_combo.GetLBText(dialog.m_combo.GetCurSel(), entry);
    EXPECT_EQ(entry, "LPT1:");
    static char portName[] = "FILE:";
    const int index = dialog.m_list.AddString("FILE: (Local Port)");
    // A static string, since this plain item data must outlive the entry and the wrapper only ever
    // frees texts it made.
    dialog.m_list.SetItemDataPtr(index, portName);
    EXPECT_EQ(dialog.m_list.GetItemDataPtr(index), portName);
    dialog.m_list.GetText(index, entry);
    EXPECT_EQ(entry, "FILE: (Local Port)");

    // Destroying the dialog unbinds its controls.
    dialog.DestroyWindow();
    // Destroying the dialog clears the handles of the dialog and of its bound wrappers.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_edit.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
}

// DoModal ends with what ended the dialog: OK, Escape (through the dialog
// keyboard handling of PreTranslateMessage) or EndDialog in a handler.
TEST(ModalDialog, ResultOfWhatEndedIt)
{
    struct Row {
        const char *what;
        // act runs on the driver thread while the test thread sits in DoModal.
        std::function<void(HWND)> act;
        INT_PTR result;
        std::vector<std::string> calls;
    };
    // Escape is posted to the edit control, so it reaches the dialog only through the loop's
    // dialog keyboard handling; the two EndDialog rows pass through neither OnOK nor OnCancel.
    const Row rows[] = {
        {"OK button", [](HWND d) { postClick(d, IDOK); }, IDOK, {"ok"}},
        {"Escape key",
         [](HWND d) { PostMessageA(GetDlgItem(d, IDC_TEST_EDIT), WM_KEYDOWN, VK_ESCAPE, 1); },
         IDCANCEL,
         {"cancel"}},
        {"close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL, {"cancel"}},
        {"EndDialog", [](HWND d) { PostMessageA(d, endWith42, 0, 0); }, 42, {}},
        // A message sent from another thread (as the system sends a device
        // arrival) is handled inside the loop's wait for a posted one.
        {"EndDialog in a sent message",
         [](HWND d) {
             // SendMessageA blocks until the dialog thread has run the handler inside its wait; if
             // the dialog is not gone within 5 s, posting WM_NULL wakes the loop so the test ends
             // instead of hanging.
             SendMessageA(d, endWith42, 0, 0);
             if (!waitUntilGone(d, 5000)) {
                 ADD_FAILURE() << "the modal loop went on waiting";
                 PostMessageA(d, WM_NULL, 0, 0);
             }
         },
         42,
         {}},
    };
    for (const Row &row : rows) {
        RecordingDialog dialog;
        bool found = false;
        // Finds the dialog by caption within this process while the main thread is inside DoModal.
        std::thread driver([&] {
            HWND window = waitForDialog(testCaption, {}, GetCurrentProcessId());
            found = window != nullptr;
            if (found)
                row.act(window);
        });
        // Returns only after act has ended the dialog; join comes afterwards so the driver's
        // results can be read.
        const INT_PTR result = dialog.DoModal();
        driver.join();
        EXPECT_TRUE(found) << row.what;
        EXPECT_EQ(result, row.result) << row.what;
        // A shown dialog also asks for its controls' colours; not of interest here.
        std::vector<std::string> calls;
        for (const std::string &call : dialog.calls) {
            // rfind at position 0 is a prefix test, dropping every "color ..." entry.
            if (call.rfind("color ", 0) != 0)
                calls.push_back(call);
        }
        EXPECT_EQ(calls, row.calls) << row.what;
        EXPECT_EQ(dialog.m_hWnd, nullptr) << row.what;
    }
}

// Busy in a handler until released, as a dialog is while a worker ends it.
class BusyDialog : public CDialog {
public:
    BusyDialog() : CDialog(IDD_TEST_DIALOG) {}
    // Manual-reset events, unsignalled at first, which the worker thread waits on and sets.
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::string> calls;
    DWORD endedOnThread = 0;
    ~BusyDialog() override
    {
        CloseHandle(entered);
        CloseHandle(release);
    }

protected:
    // Signals entry and then holds the dialog thread for up to 10 s, so the worker can post and
    // end the dialog while a handler is still running.
    afx_msg LRESULT OnBusy(WPARAM, LPARAM)
    {
        SetEvent(entered);
        WaitForSingleObject(release, 10000);
        return 0;
    }
    afx_msg LRESULT OnResult(WPARAM, LPARAM)
    {
        calls.push_back("result");
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

constexpr UINT busyMessage = WM_APP + 3;
constexpr UINT resultMessage = WM_APP + 4;

BEGIN_MESSAGE_MAP(BusyDialog, CDialog)
ON_MESSAGE(busyMessage, &BusyDialog::OnBusy)
ON_MESSAGE(resultMessage, &BusyDialog::OnResult)
END_MESSAGE_MAP()

// A worker that posts its last result and then ends the dialog: the dialog
// thread handles the result before it ends, with the worker's code.
TEST(ModalDialog, EndDialogFromAnotherThreadComesAfterWhatItPosted)
{
    BusyDialog dialog;
    std::thread worker([&] {
        HWND window = waitForDialog(testCaption, {}, GetCurrentProcessId());
        if (!window)
            return;
        // Steps in order: wait until the dialog thread is busy, post the result, end from this
        // thread, then release. This puts the result message in the queue before EndDialog is
        // called.
        PostMessageA(window, busyMessage, 0, 0);
        WaitForSingleObject(dialog.entered, 10000);
        PostMessageA(window, resultMessage, 0, 0);
        dialog.EndDialog(42);
        SetEvent(dialog.release);
    });
    const INT_PTR result = dialog.DoModal();
    worker.join();
    EXPECT_EQ(result, 42);
    // The result posted before EndDialog must still be handled before DoModal returns 42.
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"result"});
}

TEST(AfxMessageBox, CaptionIsTheProgramNameIconByButtons)
{
    // The box's caption is the application name, which the driver below searches for.
    EXPECT_STREQ(AfxGetAppName(), "afx_test");
    struct Row {
        UINT type;
        LPCSTR icon;
        int button;
    };
    // A type without an icon gets the exclamation icon for OK and OK/Cancel, and the question icon
    // for Yes/No and Yes/No/Cancel; an explicit icon flag is kept, and the button clicked is what
    // AfxMessageBox returns.
    const Row rows[] = {
        {MB_OK, IDI_EXCLAMATION, IDOK},
        {MB_OKCANCEL, IDI_EXCLAMATION, IDCANCEL},
        {MB_YESNO, IDI_QUESTION, IDYES},
        {MB_YESNOCANCEL, IDI_QUESTION, IDNO},
        {MB_OK | MB_ICONINFORMATION, IDI_ASTERISK, IDOK},
        {MB_YESNO | MB_ICONHAND, IDI_HAND, IDNO},
    };
    for (const Row &row : rows) {
        std::string text;
        HICON icon = nullptr;
        std::thread driver([&] {
            HWND box = waitForDialog("afx_test", {}, GetCurrentProcessId());
            if (!box)
                return;
            text = messageBoxText(box);
            icon = messageBoxIcon(box);
            answer(box, row.button);
        });
        const int answered = AfxMessageBox("The text", row.type);
        driver.join();
        EXPECT_EQ(text, "The text") << row.type;
        // LoadIconA with no instance returns the shared system icon, so the handles can be
        // compared directly.
        EXPECT_EQ(icon, LoadIconA(nullptr, row.icon)) << row.type;
        EXPECT_EQ(answered, row.button) << row.type;
    }
}

} // namespace
