// Setup.exe as a whole: start-up in its own process, a second copy, and the
// boxes captioned with the program's name.
//
//   setup_process_test <Setup.exe> [<Setup.exe in a copy of the package>]
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <string>

using namespace windowdriver;

namespace {

std::string setupExe;
std::string packagedSetupExe;

constexpr const char *setupCaption = "Olvane NRX Series Printer Driver - Setup";

class SetupProcess {
public:
    // Started in `folder`; none: in this program's current folder.
    explicit SetupProcess(const std::string &program = setupExe, const std::string &folder = {})
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + program + "\"";
        started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &info_);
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

bool fileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Run from its package folder, Setup stages the package on OK, before the
// port selection opens.
TEST(SetupProcess, OkStagesThePackageFromItsFolder)
{
    if (packagedSetupExe.empty())
        GTEST_SKIP() << "no packaged Setup given";
    const std::string folder = packagedSetupExe.substr(0, packagedSetupExe.find_last_of('\\'));
    char driverDir[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(driverDir),
                                           sizeof driverDir, &needed));
    const std::string staged[] = {std::string(driverDir) + "\\K417.GPD",
                                  std::string(driverDir) + "\\3\\Unidrv.dll",
                                  "C:\\windows\\inf\\2Ksetupx64.INF"};
    for (const std::string &file : staged)
        DeleteFileA(file.c_str());

    SetupProcess setup(packagedSetupExe, folder);
    ASSERT_TRUE(setup.started());
    HWND dialog = setup.mainDialog();
    ASSERT_NE(dialog, nullptr);
    sendClick(dialog, 1033); // TCP/IP
    postClick(dialog, IDOK);
    HWND ports = waitForDialog(
        setupCaption, [](HWND w) { return GetDlgItem(w, 1016) != nullptr; }, setup.id());
    ASSERT_NE(ports, nullptr);
    for (const std::string &file : staged)
        EXPECT_TRUE(fileExists(file)) << file;
    PostMessageA(ports, WM_CLOSE, 0, 0);
    // A port-selection dialog may ask before it lets go.
    if (HWND box = waitForDialog("NRX Printer Driver - Setup", {}, setup.id(), 2000))
        answer(box, IDYES);
    EXPECT_EQ(setup.waitForExit(), 0u);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: setup_process_test <Setup.exe> [<packaged Setup.exe>]\n");
        return 2;
    }
    setupExe = windowsPath(argv[1]);
    if (argc == 3)
        packagedSetupExe = windowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
