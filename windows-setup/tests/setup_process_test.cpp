// Setup.exe as a whole: start-up in its own process, a second copy, and the
// boxes captioned with the program's name.
//
//   setup_process_test <Setup.exe>
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <string>

using namespace windowdriver;

namespace {

std::string setupExe;

constexpr const char *setupCaption = "Olvane NRX Series Printer Driver - Setup";

class SetupProcess {
public:
    SetupProcess()
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + setupExe + "\"";
        started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &info_);
    }
    ~SetupProcess()
    {
        if (!started_)
            return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    bool started() const { return started_; }
    DWORD id() const { return info_.dwProcessId; }
    bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or STILL_ACTIVE when it has not ended in time.
    DWORD waitForExit(DWORD timeoutMs = windowTimeoutMs) const
    {
        WaitForSingleObject(info_.hProcess, timeoutMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }
    HWND mainDialog() const
    {
        return waitForDialog(
            setupCaption, [](HWND w) { return GetDlgItem(w, 1019) != nullptr; }, id());
    }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

TEST(SetupProcess, SecondCopyIsTurnedAwayFirstGoesOn)
{
    SetupProcess first;
    ASSERT_TRUE(first.started());
    HWND firstDialog = first.mainDialog();
    ASSERT_NE(firstDialog, nullptr);

    SetupProcess second;
    ASSERT_TRUE(second.started());
    HWND box = waitForDialog("QELT Printer Driver - Setup", {}, second.id());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box),
              "Another application is already running. Please terminate the previous application.");
    EXPECT_EQ(findDialog(setupCaption, {}, second.id()), nullptr) << "the second copy opens no dialog";
    answer(box, IDOK);
    EXPECT_EQ(second.waitForExit(), 0u);

    EXPECT_TRUE(first.running());
    EXPECT_TRUE(IsWindowVisible(firstDialog) && IsWindowEnabled(firstDialog));

    // The first copy's boxes of the class library carry the program's name.
    setText(GetDlgItem(firstDialog, 1017), "");
    postClick(firstDialog, IDOK);
    HWND nameBox = waitForDialog("Setup", {}, first.id());
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(messageBoxText(nameBox), "Enter printer name");
    answer(nameBox, IDOK);
    ASSERT_TRUE(waitUntilGone(nameBox));

    // Yes to the exit question ends the program.
    postClick(firstDialog, IDCANCEL);
    HWND question = waitForDialog("NRX Series Printer Driver - Setup", {}, first.id());
    ASSERT_NE(question, nullptr);
    answer(question, IDYES);
    EXPECT_EQ(first.waitForExit(), 0u);
}

// Once the first copy has ended, the mutex is free again.
TEST(SetupProcess, StartsAgainAfterTheFirstCopyEnded)
{
    SetupProcess again;
    ASSERT_TRUE(again.started());
    HWND dialog = again.mainDialog();
    ASSERT_NE(dialog, nullptr);
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND question = waitForDialog("NRX Series Printer Driver - Setup", {}, again.id());
    ASSERT_NE(question, nullptr);
    answer(question, IDYES);
    EXPECT_EQ(again.waitForExit(), 0u);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: setup_process_test <Setup.exe>\n");
        return 2;
    }
    setupExe = windowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
