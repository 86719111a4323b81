// USB printer detection against registry keys and device paths that the test
// makes in the Wine prefix, and the device-arrival wait run modally in this
// process while a test thread sends it device broadcasts.
#include "CDeviceChangeNotification.h"
#include "CSetupDlg.h"
#include "SetupState.h"
#include "SpoolerTestSupport.h"
#include "UsbRules.h"
#include "UsbTestDevices.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <dbt.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace windowdriver;

namespace {

// MFC dialogs expect one global application object to exist before they are created; this empty
// application class and its instance supply it for every CSetupDlg and CDeviceChangeNotification
// the tests create.
class TestApp : public CWinApp {};
TestApp testApp;

using usbtest::classKeyPath;
using usbtest::UsbInterfaces;
using usbtest::UsbSerialPort;

// A name counts as the printer only when it holds VID_1CBE&PID_0002 in device-path form, in any
// letter case and after either the "##?#" or the "\\?\" prefix. A different product or vendor, the
// pair joined by a space, or an empty name does not count.
TEST(UsbRules, PrinterNamesAndDevicePaths)
{
    struct Row {
        const char *name;
        bool printer;
    };
    const Row rows[] = {
        {"##?#USB#VID_1CBE&PID_0002#0E00001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", true},
        {"##?#usb#vid_1cbe&pid_0002#0e00001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", true},
        {"\\\\?\\USB#Vid_1cbe&Pid_0002#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", true},
        {"##?#USB#VID_1CBE&PID_0003#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", false},
        {"##?#USB#VID_046D&PID_C52B#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", false},
        {"VID_1CBE PID_0002", false},
        {"", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(namesPrinterDevice(row.name), row.printer) << row.name;

    EXPECT_EQ(devicePathFromInterfaceKey("##?#USB#VID_1CBE&PID_0002#7#{guid}"),
              "\\\\.\\USB#VID_1CBE&PID_0002#7#{guid}");
    EXPECT_EQ(devicePathFromInterfaceKey("##?#usb#x"), "\\\\.\\usb#x") << "the name as enumerated";
    EXPECT_EQ(devicePathFromInterfaceKey("##?"), "\\\\.\\");
}

// The interface name is read within the record, whatever its size says.
TEST(UsbRules, BroadcastInterfaceNameStaysInsideTheRecord)
{
    // A nine-byte header sits before the name, the name ends at the embedded zero, and "tail"
    // follows. The reader must stop at whichever comes first: that zero or the stated size.
    const char record[] = "HDRHDRHDR\\\\?\\USB#VID_1CBE&PID_0002#1\0tail";
    const size_t nameAt = 9;
    EXPECT_EQ(broadcastInterfaceName(record, sizeof record, nameAt), "\\\\?\\USB#VID_1CBE&PID_0002#1");
    // A size of nameAt + 7 = 16 leaves exactly seven name bytes, "\\?\USB". A size at or before
    // the name's offset, or a null record, gives an empty name.
    EXPECT_EQ(broadcastInterfaceName(record, nameAt + 7, nameAt), "\\\\?\\USB");
    EXPECT_EQ(broadcastInterfaceName(record, nameAt, nameAt), "");
    EXPECT_EQ(broadcastInterfaceName(record, 4, nameAt), "");
    EXPECT_EQ(broadcastInterfaceName(nullptr, 100, nameAt), "");
}

// The scan, by the keys present, which of their devices open, and the COM
// port value.
TEST(UsbDetection, ScanFindsAnOpenablePrinterDevice)
{
    struct Device {
        const char *instance;
        bool attached;
    };
    // Each row gives the interface keys to create, with whether their device opens, the port value
    // to store, the count ScanUsbDevices should return and the expected g_comPortName.
    struct Row {
        const char *what;
        std::vector<Device> devices;
        const char *serialPort; // null: no value
        int found;
        const char *comPort; // "unchanged": as before the scan
    };
    // A 200-character port value checks that the scan copies the value whole rather than cutting
    // it to a fixed buffer.
    const std::string longPort(200, 'C');
    const Row rows[] = {
        {"no key carries the printer", {{"USB#VID_046D&PID_C52B#5&1", true}}, "COM7", 0, "unchanged"},
        {"the printer attached", {{"USB#VID_1CBE&PID_0002#0E001", true}}, "COM7", 1, "COM7"},
        {"lower-case key", {{"usb#vid_1cbe&pid_0002#0e002", true}}, "COM8", 1, "COM8"},
        {"only a stale key", {{"USB#VID_1CBE&PID_0002#0E003", false}}, "COM7", 0, "unchanged"},
        // Keys enumerate in name order: the stale one comes last.
        {"attached, then a stale key",
         {{"USB#VID_1CBE&PID_0002#A_PRESENT", true}, {"USB#VID_1CBE&PID_0002#B_STALE", false}},
         "COM9",
         1,
         "COM9"},
        {"a stale key, then attached",
         {{"USB#VID_1CBE&PID_0002#A_STALE", false}, {"USB#VID_1CBE&PID_0002#B_PRESENT", true}},
         "COM4",
         1,
         "COM4"},
        {"another device attached, the printer stale",
         {{"USB#VID_046D&PID_C52B#1", true}, {"USB#VID_1CBE&PID_0002#0E004", false}},
         "COM7",
         0,
         "unchanged"},
        {"attached without a COM port value", {{"USB#VID_1CBE&PID_0002#0E005", true}}, nullptr, 1, ""},
        {"a long COM port value",
         {{"USB#VID_1CBE&PID_0002#0E006", true}},
         longPort.c_str(),
         1,
         longPort.c_str()},
    };
    for (const Row &row : rows) {
        UsbInterfaces interfaces;
        for (const Device &device : row.devices)
            ASSERT_TRUE(interfaces.add(device.instance, device.attached)) << row.what;
        std::unique_ptr<UsbSerialPort> port;
        if (row.serialPort) {
            port = std::make_unique<UsbSerialPort>(row.serialPort);
            ASSERT_TRUE(port->set());
        }
        // The sentinel shows whether the scan wrote the name at all. A found printer without a
        // port value overwrites it with "", while a row that finds nothing leaves "unchanged".
        g_comPortName = "unchanged";
        CSetupDlg dialog(nullptr);
        EXPECT_EQ(dialog.ScanUsbDevices(), row.found) << row.what;
        EXPECT_EQ(g_comPortName, row.comPort) << row.what;
    }
}

// The whole detection: the printer attached, its COM port in the registry,
// and the printer installed on that port.
TEST(UsbDetection, DetectedComPortGetsThePrinter)
{
    // Any printer of this name left from an earlier run is removed first, so the port listed at
    // the end comes from this run's install.
    g_printerName = "NRX USB test printer";
    g_is64 = 1;
    g_comPortName = "";
    spoolertest::removePrinter(g_printerName.str());
    {
        UsbInterfaces interfaces;
        ASSERT_TRUE(interfaces.add("USB#VID_1CBE&PID_0002#0E00F", true));
        UsbSerialPort serial("COM3");
        ASSERT_TRUE(serial.set());
        CSetupDlg setup(nullptr);
        ASSERT_EQ(setup.ScanUsbDevices(), 1);
        spoolertest::WinePortSelection portSelection;
        portSelection.InstallOnDetectedPort();
    }
    // The scan read "COM3" from the registry, and after the install the global holds it with a
    // trailing colon, the form the spooler lists for the port.
    EXPECT_EQ(g_comPortName, "COM3:");
    EXPECT_EQ(spoolertest::listedPrinterPort(g_printerName.str()), "COM3:");
    spoolertest::removePrinter(g_printerName.str());
}

TEST(UsbDetection, NoClassKeyNoPrinter)
{
    HKEY key = nullptr;
    // This test relies on a fresh prefix; the key, if it could be opened, is not closed here.
    ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKeyPath, 0, KEY_READ, &key), ERROR_SUCCESS)
        << "a fresh prefix has no USB interface keys";
    // The port value is constructed but never set, so no COM port value exists for the scan to
    // find.
    UsbSerialPort port("COM7");
    g_comPortName = "unchanged";
    CSetupDlg dialog(nullptr);
    EXPECT_EQ(dialog.ScanUsbDevices(), 0);
    EXPECT_EQ(g_comPortName, "unchanged");
}

TEST(UsbDetection, ReadRegistryStringReadsTheWholeText)
{
    constexpr const char *keyPath = "Software\\NRX test values";
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::string longText(300, 'x');
    // The REG_SZ size of 5 counts the terminating zero of "COM3".
    RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE *>("COM3"), 5);
    RegSetValueExA(key, "long", 0, REG_SZ, reinterpret_cast<const BYTE *>(longText.c_str()),
                   static_cast<DWORD>(longText.size() + 1));
    // Data without a final zero still ends: the buffer has one byte more.
    RegSetValueExA(key, "unterminated", 0, REG_BINARY, reinterpret_cast<const BYTE *>("COM45"), 5);
    // A zero in the first byte makes the text empty even though the other four bytes follow it.
    RegSetValueExA(key, "zero first", 0, REG_BINARY, reinterpret_cast<const BYTE *>("\0COM3"), 5);
    RegSetValueExA(key, "empty", 0, REG_BINARY, nullptr, 0);
    RegCloseKey(key);

    struct Row {
        const char *key;
        const char *value;
        std::string text;
    };
    const Row rows[] = {
        {keyPath, "text", "COM3"},
        {keyPath, "long", longText},
        {keyPath, "unterminated", "COM45"},
        {keyPath, "zero first", ""},
        {keyPath, "empty", ""},
        {keyPath, "missing", ""},
        {"Software\\NRX no such key", "text", ""},
    };
    CSetupDlg dialog(nullptr);
    // Every failure case (a missing value, a missing key, empty data, a leading zero) reads as an
    // empty string rather than an error.
    for (const Row &row : rows)
        EXPECT_EQ(dialog.ReadRegistryString(HKEY_CURRENT_USER, row.key, row.value), row.text.c_str())
            << row.value;
    RegDeleteKeyA(HKEY_CURRENT_USER, keyPath);

    // A zero size yields null. A real block comes back zero-filled and is released with delete[].
    EXPECT_EQ(dialog.AllocZeroed(0), nullptr);
    auto *block = static_cast<unsigned char *>(dialog.AllocZeroed(64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 64, 0), 64);
    delete[] block;
}

// Written in lower case with the "\\?\" prefix, so the wait's arrival filter must match names
// regardless of letter case.
constexpr const char *printerInterface =
    "\\\\?\\usb#vid_1cbe&pid_0002#0e00a1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// A different vendor and product, used to show that other devices' arrivals do not end the wait.
constexpr const char *otherInterface =
    "\\\\?\\USB#VID_046D&PID_C52B#5&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr const char *waitPrompt =
    "Please connect and power ON the printer.\n\nThis will search and configure USB Port.";
constexpr const char *exitQuestion =
    "Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?";

bool isArrivalWait(HWND window)
{
    // The wait dialog is recognised by owning the prompt control, since it is searched for with an
    // empty title.
    return GetDlgItem(window, IDC_WAIT_PROMPT) != nullptr;
}

// Runs the wait modally with `script` driving it; returns DoModal's result.
// A script that leaves it waiting fails, and the wait is ended from outside
// (the class library's end of a dialog, not an arrival, which is what is
// tested), so a broken arrival filter fails here instead of hanging.
// `registered` tells whether the wait held a device registration while it
// waited and whether it still held one at the end.
INT_PTR runArrivalWait(const std::function<void(HWND)> &script, bool *registered = nullptr,
                       bool *registeredAtEnd = nullptr)
{
    // The wait object is shared by reference with the driver thread, so it must outlive the join
    // below.
    CDeviceChangeNotification wait(nullptr);
    std::thread driver([&] {
        // The search is limited to this process's windows, as the dialog is modal on this very
        // thread.
        HWND window = waitForDialog("", isArrivalWait, GetCurrentProcessId());
        if (!window) {
            ADD_FAILURE() << "the wait did not open";
            return;
        }
        // Sampled only once the window has appeared, so the flag reflects the registration held
        // while waiting.
        if (registered)
            *registered = wait.m_deviceNotify != nullptr;
        script(window);
        if (!waitUntilGone(window, 5000)) {
            ADD_FAILURE() << "the script left the wait open";
            // EndDialog(IDABORT) makes DoModal return IDABORT, so the caller's result check also
            // fails.
            wait.EndDialog(IDABORT);
            if (!waitUntilGone(window, 5000)) {
                std::fprintf(stderr, "the wait could not be ended from outside: giving up\n");
                std::fflush(stderr);
                // Exit code 3 stops the whole run instead of leaving it hung in the modal loop.
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    });
    // DoModal runs its message loop on this thread. The driver's SendMessageA calls therefore
    // block until this loop has handled them.
    const INT_PTR result = wait.DoModal();
    driver.join();
    if (registeredAtEnd)
        *registeredAtEnd = wait.m_deviceNotify != nullptr;
    return result;
}

// Returns once everything posted to the wait so far has been handled.
void settle(HWND dialog)
{
    waitForPostedMessages(GetDlgItem(dialog, IDC_WAIT_PROMPT));
}

TEST(ArrivalWait, WaitsForThePrinterOnly)
{
    g_arrivalCount = 0;
    g_usbDriverState = 2; // installed already: an arrival only ends the wait
    // The recorder collects each text the controls are given, checked through textsOf at the end.
    TextRecorder texts;
    std::string prompt;
    LOGFONTA font{};
    bool waitingAfterEnter = false;
    bool waitingAfterOthers = false;
    int countAfterOthers = -1;
    std::string question;
    bool waitingAfterNo = false;
    LRESULT arrivalResult = -1;
    bool registered = false;
    bool registeredAtEnd = true;
    const INT_PTR result = runArrivalWait(
        [&](HWND dialog) {
            HWND promptControl = GetDlgItem(dialog, IDC_WAIT_PROMPT);
            prompt = windowText(promptControl);
            GetObjectA(reinterpret_cast<HFONT>(SendMessageA(promptControl, WM_GETFONT, 0, 0)), sizeof font,
                       &font);

            // Both the Enter key and an OK click arrive before any arrival and must leave the
            // prompt unchanged.
            PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 1);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            settle(dialog);
            waitingAfterEnter = IsWindowVisible(dialog) && windowText(promptControl) == waitPrompt;

            usbtest::InterfaceBroadcast printer(printerInterface);
            usbtest::InterfaceBroadcast other(otherInterface);
            // A removal of the printer, an arrival of another device, a volume arrival and a bare
            // node change: none of these may end the wait or count as an arrival.
            SendMessageA(dialog, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, printer.lParam());
            SendMessageA(dialog, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, other.lParam());
            // A header-only record of a non-interface type, with its size set to the header's own
            // size.
            DEV_BROADCAST_HDR volume{sizeof volume, DBT_DEVTYP_VOLUME, 0};
            SendMessageA(dialog, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
            SendMessageA(dialog, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            settle(dialog);
            waitingAfterOthers = IsWindowVisible(dialog) && windowText(promptControl) == waitPrompt;
            countAfterOthers = g_arrivalCount;

            // Escape opens the exit question. Answering No must keep the wait open and still
            // registered.
            PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
            HWND box = waitForDialog("NRX Series Printer Driver - Setup", {}, GetCurrentProcessId());
            if (box) {
                question = messageBoxText(box);
                answer(box, IDNO);
                waitUntilGone(box);
            }
            settle(dialog);
            waitingAfterNo = IsWindowVisible(dialog) != FALSE;

            // The printer's arrival ends the wait. The value the window procedure returns for it
            // is kept for checking.
            arrivalResult = SendMessageA(dialog, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, printer.lParam());
        },
        &registered, &registeredAtEnd);
    EXPECT_TRUE(registered) << "registered for USB device interfaces while waiting";
    // A fresh object, never shown, used only to check the runtime class name and the CDialog
    // ancestry.
    CDeviceChangeNotification wait(nullptr);
    EXPECT_STREQ(wait.GetRuntimeClass()->m_lpszClassName, "CDeviceChangeNotification");
    EXPECT_TRUE(wait.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_FALSE(registeredAtEnd) << "released on the arrival";
    EXPECT_EQ(prompt, waitPrompt);
    EXPECT_STREQ(font.lfFaceName, "Verdana");
    HDC screen = GetDC(nullptr);
    // 100 / 720 inches is 10 points converted to pixels. For example, at 96 dots per inch MulDiv
    // gives 100 × 96 / 720 = 13.33, rounded to 13.
    EXPECT_EQ(std::abs(font.lfHeight), MulDiv(100, GetDeviceCaps(screen, LOGPIXELSY), 720));
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(waitingAfterEnter) << "Enter before an arrival does nothing";
    EXPECT_TRUE(waitingAfterOthers) << "removals and other devices change nothing";
    EXPECT_EQ(countAfterOthers, 0);
    EXPECT_EQ(question, exitQuestion);
    EXPECT_TRUE(waitingAfterNo);
    EXPECT_EQ(arrivalResult, 0);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(g_arrivalCount, 1);
    EXPECT_EQ(g_usbDriverState, 2);
    // With the driver already installed, the arrival still shows the installation message after
    // the initial prompt.
    EXPECT_EQ(texts.textsOf(IDC_WAIT_PROMPT),
              (std::vector<std::string>{waitPrompt, "\n  Driver installation is in progress... !!"}));
}

// Set by main from the command line before any test runs.
std::string packageFolder;

// The printer's arrival installs the setup INF, the USB driver and the status
// monitor once they can be installed: the setup INF beside the virtual
// COM-port driver INF decides.
TEST(ArrivalWait, ArrivalInstallsTheUsbDriverOnce)
{
    char windowsFolder[MAX_PATH] = {};
    GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    // The location where a successful install leaves its copy of the setup INF; its presence shows
    // whether the install ran.
    const std::string storedInf = std::string(windowsFolder) + "\\inf\\2Ksetupx64.inf";
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    struct Row {
        const char *what;
        std::string folder;
        int stateBefore;
        int stateAfter;
        bool infStored;
    };
    // The temp folder has no setup INF, so nothing installs and the state stays 1. The package's
    // x64 folder moves the state from 1 to 2 and stores the INF. A state of 2 already skips the
    // install.
    const Row rows[] = {
        {"no setup INF beside the driver INF", std::string(temp), 1, 1, false},
        {"the package's x64 folder", packageFolder + "\\x64\\", 1, 2, true},
        {"installed already", packageFolder + "\\x64\\", 2, 2, false},
    };
    for (const Row &row : rows) {
        // Cleared before each row, so a copy left by an earlier row cannot pass this row's check.
        DeleteFileA(storedInf.c_str());
        g_is64 = 1;
        g_arrivalCount = 0;
        g_usbDriverState = row.stateBefore;
        // The setup INF is looked for in the folder of this driver INF path.
        g_vcomInfPath = (row.folder + "ousb_dev_serial_x64.inf").c_str();
        g_infPath = g_vcomInfPath;
        const INT_PTR result = runArrivalWait([](HWND dialog) {
            usbtest::InterfaceBroadcast printer(printerInterface);
            SendMessageA(dialog, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, printer.lParam());
        });
        EXPECT_EQ(result, IDOK) << row.what;
        EXPECT_EQ(g_arrivalCount, 1) << row.what;
        EXPECT_EQ(g_usbDriverState, row.stateAfter) << row.what;
        EXPECT_EQ(GetFileAttributesA(storedInf.c_str()) != INVALID_FILE_ATTRIBUTES, row.infStored)
            << row.what;
    }
    DeleteFileA(storedInf.c_str());
}

// After an arrival, Enter in a later wait says so and ends it.
TEST(ArrivalWait, EnterAfterAnArrivalEnds)
{
    // An arrival counted before the wait opens makes Enter end the wait instead of being ignored.
    g_arrivalCount = 1;
    TextRecorder texts;
    const INT_PTR result = runArrivalWait(
        [&](HWND dialog) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    EXPECT_EQ(result, IDOK);
    // Enter changes the prompt to the waiting text before the dialog closes.
    EXPECT_EQ(texts.textsOf(IDC_WAIT_PROMPT), (std::vector<std::string>{waitPrompt, "Please wait..."}));
    EXPECT_EQ(g_arrivalCount, 1);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so exactly one argument, the
    // package folder, must remain.
    if (argc != 2) {
        std::fprintf(stderr, "usage: usb_detection_test <package folder>\n");
        return 2;
    }
    packageFolder = windowsPath(argv[1]);
    // The driver package is staged once, before the tests run; the arrival test installs from it.
    spoolertest::stageDriverPackage(packageFolder);
    return RUN_ALL_TESTS();
}
