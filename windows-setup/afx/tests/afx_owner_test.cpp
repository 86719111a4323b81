// Owners of dialogs and boxes opened without a parent: the window in front
// (the last active popup of the main window) owns them, is disabled while they
// run and is active again when they close.
#include "afx/Afx.h"
#include "afx_test_resource.h"

#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace windowdriver;

namespace {

constexpr const char *testCaption = "Layer test dialog";
constexpr UINT openChildDialog = WM_APP + 10;
constexpr UINT openMessageBox = WM_APP + 11;

// Opens, on request, a dialog of its own kind or a box, both without parent.
class NestingDialog : public CDialog {
public:
    NestingDialog() : CDialog(IDD_TEST_DIALOG) {}

protected:
    afx_msg LRESULT OnOpenChildDialog(WPARAM, LPARAM)
    {
        NestingDialog child;
        child.DoModal();
        return 0;
    }
    afx_msg LRESULT OnOpenMessageBox(WPARAM, LPARAM)
    {
        AfxMessageBox("Opened from the child");
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NestingDialog, CDialog)
ON_MESSAGE(openChildDialog, &NestingDialog::OnOpenChildDialog)
ON_MESSAGE(openMessageBox, &NestingDialog::OnOpenMessageBox)
END_MESSAGE_MAP()

HWND activeWindowOf(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndActive;
}

// Main window -> modal child -> a dialog or a box opened by the child without
// a parent: the child owns it, the child and the main window take no input
// meanwhile, and the child is active again afterwards.
TEST(Owner, InnerDialogAndBoxBelongToTheWindowInFront)
{
    struct Row {
        const char *what;
        UINT open;
        const char *caption;
        int closeWith;
    };
    const Row rows[] = {
        {"dialog", openChildDialog, testCaption, IDCANCEL},
        {"AfxMessageBox", openMessageBox, "afx_test", IDOK},
    };
    for (const Row &row : rows) {
        CWinApp application;
        NestingDialog mainDialog;
        application.m_pMainWnd = &mainDialog;

        HWND mainWindow = nullptr;
        HWND child = nullptr;
        HWND inner = nullptr;
        HWND innerOwner = nullptr;
        BOOL childEnabledMeanwhile = TRUE;
        BOOL mainEnabledMeanwhile = TRUE;
        bool childEnabledAfter = false;
        HWND activeAfter = nullptr;
        std::thread driver([&] {
            const DWORD process = GetCurrentProcessId();
            mainWindow = waitForDialog(testCaption, {}, process);
            if (!mainWindow)
                return;
            PostMessageA(mainWindow, openChildDialog, 0, 0);
            child = waitForDialog(
                testCaption, [&](HWND w) { return w != mainWindow; }, process);
            if (child) {
                PostMessageA(child, row.open, 0, 0);
                inner = waitForDialog(
                    row.caption, [&](HWND w) { return w != mainWindow && w != child; }, process);
            }
            if (inner) {
                innerOwner = GetWindow(inner, GW_OWNER);
                childEnabledMeanwhile = IsWindowEnabled(child);
                mainEnabledMeanwhile = IsWindowEnabled(mainWindow);
                if (row.closeWith == IDOK)
                    answer(inner, IDOK);
                else
                    postClick(inner, IDCANCEL);
                waitUntilGone(inner);
                childEnabledAfter = waitUntil([&] { return IsWindowEnabled(child) != FALSE; }, 5000);
                waitUntil([&] { return activeWindowOf(child) == child; }, 5000);
                activeAfter = activeWindowOf(child);
            }
            if (child) {
                EnableWindow(child, TRUE);
                postClick(child, IDCANCEL);
                waitUntilGone(child);
            }
            EnableWindow(mainWindow, TRUE);
            postClick(mainWindow, IDCANCEL);
        });
        mainDialog.DoModal();
        driver.join();
        application.m_pMainWnd = nullptr;

        ASSERT_NE(child, nullptr) << row.what;
        ASSERT_NE(inner, nullptr) << row.what;
        EXPECT_EQ(innerOwner, child) << row.what << ": owned by the window in front";
        EXPECT_FALSE(childEnabledMeanwhile) << row.what << ": the child takes no input meanwhile";
        EXPECT_FALSE(mainEnabledMeanwhile) << row.what;
        EXPECT_TRUE(childEnabledAfter) << row.what;
        EXPECT_EQ(activeAfter, child) << row.what << ": activation returns to the child";
    }
}

// Without an application window a parentless dialog has no owner, and an
// explicit parent still wins over the window in front.
TEST(Owner, ExplicitParentAndNoMainWindow)
{
    NestingDialog first;
    ASSERT_TRUE(first.Create(IDD_TEST_DIALOG));
    EXPECT_EQ(CDialog::GetSafeOwner(nullptr), nullptr);
    EXPECT_EQ(CDialog::GetSafeOwner(&first), first.m_hWnd);
    CWnd *button = first.GetDlgItem(IDC_TEST_BUTTON);
    EXPECT_EQ(CDialog::GetSafeOwner(button), first.m_hWnd) << "a control's top-level window";
}

} // namespace
