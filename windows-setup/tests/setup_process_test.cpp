// Setup.exe as a whole: start-up in its own process, a second copy, and the
// boxes captioned with the program's name.
//
//   setup_process_test <Setup.exe> [<Setup.exe in a copy of the package>]
#include "SpoolerTestSupport.h"
#include "UsbTestDevices.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <dbt.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace windowdriver;

namespace {

std::string setupExe;
std::string packagedSetupExe;

constexpr const char *setupCaption = "Olvane NRX Series Printer Driver - Setup";

// The folder of the packaged Setup (a copy of the sample package).
std::string packageFolder()
{
    return packagedSetupExe.substr(0, packagedSetupExe.find_last_of('\\'));
}

bool isArrivalWait(HWND window)
{
    return GetDlgItem(window, 1031) != nullptr;
}

bool isPortSelection(HWND window)
{
    return GetDlgItem(window, 1016) != nullptr;
}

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
    char driverDir[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(driverDir),
                                           sizeof driverDir, &needed));
    const std::string staged[] = {std::string(driverDir) + "\\K417.GPD",
                                  std::string(driverDir) + "\\3\\Unidrv.dll",
                                  "C:\\windows\\inf\\2Ksetupx64.INF"};
    for (const std::string &file : staged)
        DeleteFileA(file.c_str());

    SetupProcess setup(packagedSetupExe, packageFolder());
    ASSERT_TRUE(setup.started());
    HWND dialog = setup.mainDialog();
    ASSERT_NE(dialog, nullptr);
    sendClick(dialog, 1033); // TCP/IP
    postClick(dialog, IDOK);
    HWND ports = waitForDialog(setupCaption, isPortSelection, setup.id());
    ASSERT_NE(ports, nullptr);
    for (const std::string &file : staged)
        EXPECT_TRUE(fileExists(file)) << file;
    PostMessageA(ports, WM_CLOSE, 0, 0);
    // A port-selection dialog may ask before it lets go.
    if (HWND box = waitForDialog("NRX Printer Driver - Setup", {}, setup.id(), 2000))
        answer(box, IDYES);
    EXPECT_EQ(setup.waitForExit(), 0u);
}

// With no printer attached, OK on USB opens the wait for the printer;
// leaving it ends the whole program at once with exit code 1.
TEST(SetupProcess, LeavingTheArrivalWaitEndsWithCodeOne)
{
    SetupProcess setup;
    ASSERT_TRUE(setup.started());
    HWND dialog = setup.mainDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(isChecked(dialog, 1019)) << "USB is the port type at opening";
    postClick(dialog, IDOK);
    HWND wait = waitForDialog("", isArrivalWait, setup.id());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(windowText(GetDlgItem(wait, 1031)),
              "Please connect and power ON the printer.\n\nThis will search and configure USB Port.");

    PostMessageA(wait, WM_KEYDOWN, VK_ESCAPE, 1);
    HWND question = waitForDialog("NRX Series Printer Driver - Setup", {}, setup.id());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(messageBoxText(question),
              "Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?");
    answer(question, IDYES);
    EXPECT_EQ(setup.waitForExit(), 1u);
}

bool driverRegistered(const std::string &name)
{
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversA(nullptr, nullptr, 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto *drivers = reinterpret_cast<const DRIVER_INFO_1A *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (name == drivers[i].pName)
            return true;
    }
    return false;
}

constexpr const char *printerName = "Olvane Thermal Receipt Printer";

// The printer attached and its COM port known: OK installs at once, no wait.
TEST(SetupUsbPath, AttachedPrinterIsInstalledWithoutWaiting)
{
    if (packagedSetupExe.empty())
        GTEST_SKIP() << "no packaged Setup given";
    spoolertest::removePrinter(printerName);
    usbtest::UsbInterfaces interfaces;
    ASSERT_TRUE(interfaces.add("USB#VID_1CBE&PID_0002#0E0A1", true));
    usbtest::UsbSerialPort serial("COM3");
    ASSERT_TRUE(serial.set());

    ASSERT_EQ(spoolertest::listedPrinterPort(printerName), "");
    SetupProcess setup(packagedSetupExe, packageFolder());
    ASSERT_TRUE(setup.started());
    HWND dialog = setup.mainDialog();
    ASSERT_NE(dialog, nullptr);
    postClick(dialog, IDOK);
    bool waited = false;
    waitUntil([&] {
        waited = waited || findDialog("", isArrivalWait, setup.id()) != nullptr;
        return !setup.running();
    });
    EXPECT_FALSE(waited);
    EXPECT_EQ(setup.waitForExit(), 0u);
    EXPECT_TRUE(driverRegistered(printerName));
    EXPECT_EQ(spoolertest::listedPrinterPort(printerName), "COM3:");
    spoolertest::removePrinter(printerName);
}

// Nothing attached: the wait opens; the printer's arrival ends it, the second
// scan finds the printer and it is installed.
TEST(SetupUsbPath, ArrivalThenTheSecondScanInstalls)
{
    if (packagedSetupExe.empty())
        GTEST_SKIP() << "no packaged Setup given";
    spoolertest::removePrinter(printerName);
    ASSERT_EQ(spoolertest::listedPrinterPort(printerName), "");
    SetupProcess setup(packagedSetupExe, packageFolder());
    ASSERT_TRUE(setup.started());
    HWND dialog = setup.mainDialog();
    ASSERT_NE(dialog, nullptr);
    postClick(dialog, IDOK);
    HWND wait = waitForDialog("", isArrivalWait, setup.id());
    ASSERT_NE(wait, nullptr);

    usbtest::UsbInterfaces interfaces;
    ASSERT_TRUE(interfaces.add("USB#VID_1CBE&PID_0002#0E0A2", true));
    usbtest::UsbSerialPort serial("COM4");
    ASSERT_TRUE(serial.set());
    const std::string name = "\\\\?\\USB#VID_1CBE&PID_0002#0E0A2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    usbtest::InterfaceBroadcast arrival(name);
    SendMessageA(wait, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, arrival.lParam());

    EXPECT_TRUE(waitUntilGone(wait));
    EXPECT_EQ(setup.waitForExit(), 0u);
    EXPECT_TRUE(driverRegistered(printerName));
    EXPECT_EQ(spoolertest::listedPrinterPort(printerName), "COM4:");
    spoolertest::removePrinter(printerName);
}

// As the README has a new user try it: from the package folder, LPT, OK,
// and OK again on the preselected LPT1:.
TEST(SetupPortPath, InstallsOnLpt1FromThePackageFolder)
{
    if (packagedSetupExe.empty())
        GTEST_SKIP() << "no packaged Setup given";
    spoolertest::removePrinter(printerName);
    ASSERT_EQ(spoolertest::listedPrinterPort(printerName), "");
    SetupProcess setup(packagedSetupExe, packageFolder());
    ASSERT_TRUE(setup.started());
    HWND dialog = setup.mainDialog();
    ASSERT_NE(dialog, nullptr);
    sendClick(dialog, 1066); // LPT
    postClick(dialog, IDOK);
    HWND ports = waitForDialog(setupCaption, isPortSelection, setup.id());
    ASSERT_NE(ports, nullptr);
    postClick(ports, 1008);
    EXPECT_EQ(setup.waitForExit(), 0u);
    EXPECT_EQ(spoolertest::listedPrinterPort(printerName), "LPT1:");
    spoolertest::removePrinter(printerName);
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
