// Setup's plain rules, its initial state, its resources and the version name
// under Wine's version settings.
//
//   setup_logic_test <Setup.exe> <windows_version_probe.exe>
#include "Elevation.h"
#include "SetupRules.h"
#include "SetupState.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Filled once in main from the first argument, after windowdriver::windowsPath converts it, before
// any test runs.
std::string setupExe;
std::string versionProbeExe;

// Runs a program and returns what it printed, without the line ends after
// its last line.
std::string runAndRead(const std::string &program)
{
    // The path is quoted so a folder with spaces stays one program name on the command line.
    std::string output = windowdriver::programOutput("\"" + program + "\"");
    // Any mix of trailing CR and LF is removed, so "Windows7\r\n" compares equal to "Windows7";
    // line ends inside the output are kept.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// Only the pairs 5.0 to 6.2 have names; every other pair, including the later 6.3 and 10.0 and
// unknown minors such as 5.3, must give an empty string.
TEST(WindowsVersionName, NamesByMajorAndMinor)
{
    struct Row {
        DWORD major;
        DWORD minor;
        const char *name;
    };
    const Row rows[] = {
        {5, 0, "Windows2000"},
        {5, 1, "WindowsXP"},
        {5, 2, "Windows2003"},
        {6, 0, "WindowsVista"},
        {6, 1, "Windows7"},
        {6, 2, "Windows8"},
        {6, 3, ""},
        {10, 0, ""},
        {4, 0, ""},
        {5, 3, ""},
        {6, 4, ""},
        {0, 0, ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(windowsVersionName(row.major, row.minor), row.name) << row.major << "." << row.minor;
}

// Wine takes a per-program Windows version from AppDefaults; Setup has no
// manifest, so later versions than 8 must read as 6.2.
TEST(WindowsVersionName, UnderWineVersionSettings)
{
    struct Row {
        const char *wineVersion;
        const char *name;
    };
    const Row rows[] = {
        {"winxp64", "Windows2003"}, {"vista", "WindowsVista"}, {"win7", "Windows7"},
        {"win8", "Windows8"},       {"win81", "Windows8"},     {"win10", "Windows8"},
    };
    // Takes the file name after the last backslash. With no backslash, find_last_of gives npos,
    // npos + 1 wraps to 0, and the whole string is used.
    const std::string probeName = versionProbeExe.substr(versionProbeExe.find_last_of('\\') + 1);
    const std::string key = "Software\\Wine\\AppDefaults\\" + probeName;
    for (const Row &row : rows) {
        HKEY appKey = nullptr;
        // Each row opens the same key again and overwrites its Version value, so the rows run one
        // after another against a single setting.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &appKey, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(appKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(row.wineVersion),
                       static_cast<DWORD>(strlen(row.wineVersion) + 1));
        RegCloseKey(appKey);
        // The probe is started anew for each row, so it reads the value written just above.
        EXPECT_EQ(runAndRead(versionProbeExe), row.name) << "Wine version " << row.wineVersion;
    }
    // Removes the per-program setting once all rows have run, so later starts of the probe take
    // Wine's default version again.
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

// The inf lies in an x64 or x86 subfolder of the program's folder. A bare "Setup.exe" has an empty
// folder, so the result is a relative path.
TEST(VirtualComInf, PathBesideTheProgramByArchitecture)
{
    struct Row {
        const char *modulePath;
        int is64;
        const char *inf;
    };
    const Row rows[] = {
        {"C:\\Driver\\Setup.exe", 1, "C:\\Driver\\x64\\ousb_dev_serial_x64.inf"},
        {"C:\\Driver\\Setup.exe", 0, "C:\\Driver\\x86\\ousb_dev_serial_x86.inf"},
        {"D:\\a b\\c\\Setup.exe", 1, "D:\\a b\\c\\x64\\ousb_dev_serial_x64.inf"},
        {"Setup.exe", 0, "x86\\ousb_dev_serial_x86.inf"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(virtualComInfPath(programFolder(row.modulePath), row.is64), row.inf) << row.modulePath;
}

// Windows is 64-bit for a 64-bit process whatever IsWow64Process says (it
// says FALSE there: the mend), and for a 32-bit process only under WOW64.
// The 32-bit rows cannot run here (no 32-bit Wine), so the answers are given.
TEST(SixtyFourBitWindows, DecidedFromProcessWidthAndWow64Answer)
{
    // answered tells whether the WOW64 query succeeded; when it is false, wow64 is ignored, as the
    // row {32, false, TRUE, 0} shows.
    struct Row {
        int processBits;
        bool answered;
        BOOL wow64;
        int is64;
    };
    const Row rows[] = {
        {64, true, FALSE, 1}, {64, false, FALSE, 1}, {32, true, TRUE, 1},
        {32, true, FALSE, 0}, {32, false, FALSE, 0}, {32, false, TRUE, 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(windowsIs64Bit(row.processBits, row.answered, row.wow64), row.is64)
            << row.processBits << "-bit process, answered " << row.answered << ", WOW64 " << row.wow64;
}

// This process asks the system: a 64-bit process under 64-bit Wine.
TEST(SixtyFourBitWindows, ThisProcess)
{
    // Starts as TRUE, so a call that leaves it unwritten makes the check below fail instead of
    // passing by chance.
    BOOL wow64 = TRUE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    EXPECT_FALSE(wow64) << "a 64-bit process is not under WOW64";
    // The overload without arguments fills in the width and the WOW64 answer from this process
    // itself.
    EXPECT_EQ(windowsIs64Bit(), 1);
}

TEST(Elevation, ResultOfTheElevatedStart)
{
    struct Row {
        BOOL started;
        DWORD error;
        DWORD result;
    };
    // A started process gives 1, a cancelled prompt gives 0, and any other error code is passed
    // through unchanged.
    const Row rows[] = {
        {TRUE, ERROR_SUCCESS, 1},
        {FALSE, ERROR_CANCELLED, 0},
        {FALSE, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {FALSE, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    };
    for (const Row &row : rows)
        EXPECT_EQ(elevationResult(row.started, row.error), row.result) << row.started << " " << row.error;
}

TEST(ModulePath, UsableOnlyWhenNotEmptyAndNotCut)
{
    struct Row {
        DWORD length;
        bool complete;
    };
    // A length of 0 means nothing was read. A length equal to the buffer size counts as cut, so
    // for MAX_PATH only 1 to MAX_PATH - 1 are usable.
    const Row rows[] = {{0, false}, {1, true}, {MAX_PATH - 1, true}, {MAX_PATH, false}};
    for (const Row &row : rows)
        EXPECT_EQ(modulePathComplete(row.length, MAX_PATH), row.complete) << row.length;
}

TEST(ReportError, TextFormat)
{
    struct Row {
        const char *operation;
        DWORD code;
        const char *text;
    };
    // The code is always printed as 0x plus eight lowercase hex digits, and an empty operation
    // still yields the fixed part.
    const Row rows[] = {
        {"IsRunAsAdmin", 5, "IsRunAsAdmin failed w/err 0x00000005"},
        {"IsRunAsAdmin", 0x80070005, "IsRunAsAdmin failed w/err 0x80070005"},
        {"IsRunAsAdmin", 0xDEADBEEF, "IsRunAsAdmin failed w/err 0xdeadbeef"},
        {"", 0, " failed w/err 0x00000000"},
    };
    for (const Row &row : rows) {
        CString text;
        EXPECT_TRUE(errorText(row.operation, row.code, text));
        EXPECT_EQ(text, row.text);
    }
    // 199 characters fit the buffer of 200, 200 do not.
    const int fixedPart = static_cast<int>(strlen(" failed w/err 0x00000001"));
    CString text;
    EXPECT_TRUE(errorText(std::string(199 - fixedPart, 'x').c_str(), 1, text));
    EXPECT_EQ(text.GetLength(), 199);
    // Only the false return is checked here; what text holds after the failure is not.
    EXPECT_FALSE(errorText(std::string(200 - fixedPart, 'x').c_str(), 1, text));
}

TEST(ReportError, ShowsTheErrorBox)
{
    std::string text;
    HICON icon = nullptr;
    // ReportError blocks this thread in a modal box until it is answered, so a second thread has
    // to find and close the box.
    std::thread driver([&] {
        HWND box = windowdriver::waitForDialog("Error", {}, GetCurrentProcessId());
        // If no box appears within the wait, the thread ends without answering, and the empty text
        // then fails the check below.
        if (!box)
            return;
        text = windowdriver::messageBoxText(box);
        icon = windowdriver::messageBoxIcon(box);
        windowdriver::answer(box, IDOK);
    });
    // 1314 is 0x522, which is why the expected text shows 0x00000522.
    ReportError("IsRunAsAdmin", 1314);
    driver.join();
    EXPECT_EQ(text, "IsRunAsAdmin failed w/err 0x00000522");
    // The icon is compared with the system's shared stop icon, loaded by IDI_HAND.
    EXPECT_EQ(icon, LoadIconA(nullptr, IDI_HAND));
}

// Wine's user is an administrator, so Setup goes straight on.
TEST(Elevation, AdministratorNeedsNoElevation)
{
    EXPECT_TRUE(IsRunAsAdmin());
    // 0 means Setup does not need to start itself again with elevation.
    EXPECT_EQ(ElevateIfNeeded(nullptr), 0u);
}

TEST(InstallationState, InitialValues)
{
    // All of these counters and flags start at zero; g_usbDriverState alone starts at 1, checked
    // below.
    for (int value : {g_setAsDefault, g_printerCount, g_is64, g_usbChosen, g_arrivalCount, g_printerIndex,
                      g_netResult, g_probeStatus, g_replyCount, g_rescanDone, g_autoStatus})
        EXPECT_EQ(value, 0);
    EXPECT_EQ(g_usbDriverState, 1);
    // Every worker socket slot starts empty, that is, holding INVALID_SOCKET.
    for (const WorkerSocketSlot *slot :
         {&g_discoverySocket, &g_setParamsSocket, &g_restartSocket, &g_probeSocket, &g_statusSocket})
        EXPECT_EQ(slot->Socket(), INVALID_SOCKET);
    for (const CString *text :
         {&g_printerName, &g_portType, &g_osName, &g_vcomInfPath, &g_infPath, &g_comPortName, &g_sourceDir,
          &g_x64DriverDir, &g_x64DriverDir3, &g_progressText, &g_selectedPort, &g_netIp, &g_netMask,
          &g_netGateway, &g_netDhcpTimeout, &g_netMac, &g_statusIp})
        EXPECT_TRUE(text->IsEmpty());
    // Each of these is an array of discoveredPrinterSlots strings, and every entry must start
    // empty.
    for (const CString *table : {g_subnet, g_gateway, g_dhcp, g_dhcpTimeout, g_mac}) {
        for (int i = 0; i < discoveredPrinterSlots; ++i)
            EXPECT_TRUE(table[i].IsEmpty());
    }
    for (const CString &reply : g_storedReplies)
        EXPECT_TRUE(reply.IsEmpty());
    EXPECT_EQ(g_addPortDlg, nullptr);
    EXPECT_EQ(g_paramDlg, nullptr);
    EXPECT_EQ(g_statusDlg, nullptr);
    for (CWinThread *thread :
         {g_discoveryThread, g_setParamsThread, g_restartThread, g_probeThread, g_statusThread})
        EXPECT_EQ(thread, nullptr);
    for (const CBitmap *lamp : {&g_lampGreen, &g_lampRed, &g_lampGrey})
        EXPECT_EQ(lamp->GetSafeHandle(), nullptr);
    EXPECT_STREQ(g_statusMonitorName, "Version - 1.01.011");
    EXPECT_STREQ(g_monitorPrinterName, "Version - 1.01.007");
}

// Each test loads Setup.exe afresh as a data file, so its resources can be read without running
// any of its code.
class SetupResources : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExA(setupExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << setupExe;
    }
    void TearDown() override
    {
        // SetUp's failed assertion can leave module_ null; FreeLibrary is called only on a real
        // handle.
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(SetupResources, DialogsAndIconPresentNoManifest)
{
    for (int dialog : {IDD_SETUP_DIALOG, IDD_DEVICE_CHANGE, IDD_PRINTER_PARAMETERS, IDD_PORT_SELECTION,
                       IDD_PRINTER_STATUS, IDD_FILE_COPY, IDD_ADD_TCPIP_PORT})
        EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(dialog), MAKEINTRESOURCEA(5)), nullptr)
            << dialog; // RT_DIALOG
    EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(14)),
              nullptr); // RT_GROUP_ICON
    EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)), nullptr) << "RT_MANIFEST";
}

TEST_F(SetupResources, BitmapSizes)
{
    struct Row {
        int id;
        LONG width;
        LONG height;
    };
    // Rows with width 0 check only that the bitmap exists and has 24-bit colour, not its size.
    const Row rows[] = {{IDB_PRODUCT_SMALL, 112, 128}, {IDB_LAMP_GREEN, 30, 31}, {IDB_LAMP_GREY, 30, 31},
                        {IDB_LAMP_RED, 30, 31},        {IDB_PRODUCT, 0, 0},      {IDB_LOGO, 0, 0}};
    for (const Row &row : rows) {
        HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(row.id), MAKEINTRESOURCEA(2)); // RT_BITMAP
        ASSERT_NE(found, nullptr) << row.id;
        // A bitmap resource begins directly with its BITMAPINFOHEADER, with no file header in
        // front.
        const auto *header =
            static_cast<const BITMAPINFOHEADER *>(LockResource(LoadResource(module_, found)));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biBitCount, 24) << row.id;
        // A zero width marks a row whose size is not checked.
        if (row.width != 0) {
            EXPECT_EQ(header->biWidth, row.width) << row.id;
            EXPECT_EQ(header->biHeight, row.height) << row.id;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so exactly the two paths must
    // remain; otherwise the program exits with 2 without running any test.
    if (argc != 3) {
        std::fprintf(stderr, "usage: setup_logic_test <Setup.exe> <windows_version_probe.exe>\n");
        return 2;
    }
    // Both paths are converted before any test uses them.
    setupExe = windowdriver::windowsPath(argv[1]);
    versionProbeExe = windowdriver::windowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
