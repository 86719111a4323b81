// CFileCopy: the progress window in this process, and the staging of the
// driver package in a copy of staging_probe.exe that lies in a package
// folder of its own, under Wine's version settings.
//
//   file_copy_test <package folder (package/windows)> <staging_probe.exe>
#include "CFileCopy.h"
#include "SetupState.h"
#include "SpoolerTestSupport.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <winspool.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace windowdriver;
using spoolertest::driverDirectory;

namespace {

// Set by main from the first argument; Staging::SetUp copies each architecture's files from its
// x64 and x86 subfolders.
std::string packageFolder;
// Set by main from the second argument; each staging run uses a copy of this program placed inside
// the staging folder.
std::string stagingProbe;

// The application object that the class library's windows in this process (CFileCopy here) belong
// to; it is created before main runs.
class TestApp : public CWinApp {};
TestApp testApp;

// Hands the thread's waiting messages to the windows the way the class
// library's loops do (PreTranslateMessage first).
void pumpMessages()
{
    // Five rounds 20 ms apart, about 100 ms in all, so that messages posted while an earlier batch
    // is handled get handled too.
    for (int round = 0; round < 5; ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // PreTranslateMessage of the control and then of its parents sees each message first,
            // as it would in the application's own loop, so Escape and Enter reach the dialog's
            // key handling; a message taken there is not dispatched.
            if (!CWnd::WalkPreTranslateTree(&message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        Sleep(20);
    }
}

TEST(ProgressWindow, EscapeAndEnterLeaveItOpen)
{
    CFileCopy progress(nullptr, "Please wait...");
    ASSERT_TRUE(progress.Create(IDD_FILE_COPY));
    progress.ShowWindow(SW_SHOW);
    HWND window = progress.m_hWnd;
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU) << "no close box";
    for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
        // lParam 1 is a repeat count of one; 0xC0000001 on the key-up also sets the previous-state
        // and transition bits that a real key release carries.
        PostMessageA(progress.m_message.m_hWnd, WM_KEYDOWN, key, 1);
        PostMessageA(progress.m_message.m_hWnd, WM_KEYUP, key, 0xC0000001);
        pumpMessages();
        // IsWindow fails if the key destroyed the window and IsWindowVisible fails if it only hid
        // it, so both ways of closing are caught.
        EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window)) << "key " << key;
    }
    progress.ShowWindow(SW_HIDE);
}

TEST(ProgressWindow, MessageInTenPointVerdana)
{
    CFileCopy progress(nullptr, "Installing Virtual COM driver.\n\nPlease wait...");
    ASSERT_TRUE(progress.Create(IDD_FILE_COPY));
    EXPECT_EQ(windowText(progress.m_message.m_hWnd), "Installing Virtual COM driver.\n\nPlease wait...");
    // WM_GETFONT gives the control's own font; a null answer means the control uses the system
    // font, and the assertion stops there.
    auto font = reinterpret_cast<HFONT>(SendMessageA(progress.m_message.m_hWnd, WM_GETFONT, 0, 0));
    LOGFONTA described{};
    ASSERT_NE(font, nullptr);
    GetObjectA(font, sizeof described, &described);
    EXPECT_STREQ(described.lfFaceName, "Verdana");
    HDC screen = GetDC(nullptr);
    // Ten points in pixels at the screen's vertical resolution, 10 * dpi / 72; at 96 dpi
    // MulDiv(100, 96, 720) rounds 13.33 to 13.
    const int tenPoints = MulDiv(100, GetDeviceCaps(screen, LOGPIXELSY), 720);
    ReleaseDC(nullptr, screen);
    // The absolute value accepts either sign of lfHeight, negative for a character height and
    // positive for a cell height.
    EXPECT_EQ(std::abs(described.lfHeight), tenPoints);

    // Later texts, such as a search message, must replace the first one in the same control.
    progress.m_message.SetWindowText("Searching...");
    EXPECT_EQ(windowText(progress.m_message.m_hWnd), "Searching...");
}

// A window shows the message of the most recently constructed progress
// window at the time it is created.
TEST(ProgressWindow, TwoWindowsShowTheSecondText)
{
    CFileCopy first(nullptr, "first message");
    CFileCopy second(nullptr, "second message");
    ASSERT_TRUE(first.Create(IDD_FILE_COPY));
    ASSERT_TRUE(second.Create(IDD_FILE_COPY));
    // The first window was constructed with its own text but created after the second was
    // constructed, so it shows the second's text.
    EXPECT_EQ(windowText(first.m_message.m_hWnd), "second message");
    EXPECT_EQ(windowText(second.m_message.m_hWnd), "second message");
}

// --- Staging ------------------------------------------------------------------

std::string readFile(const std::string &path)
{
    // Read in binary so that compared contents match byte for byte; "(missing)" stands for a file
    // that cannot be opened, and the checks compare against that text.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "(missing)";
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void writeFile(const std::string &path, const std::string &content)
{
    // The temporary stream truncates any existing file and is flushed and closed at the end of
    // this statement.
    std::ofstream(path, std::ios::binary) << content;
}

bool fileExists(const std::string &path)
{
    // Any attributes count, so a folder of that name would also pass.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Files the staging copies to all three targets of one architecture, after that architecture's
// setup INF.
const std::vector<std::string> packageNamesAfterInf = {"GOEMUNI.dll", "GOEMUNI.ini",  "K417.GPD",
                                                       "K893.DLL",    "STDNAMES.GPD", "TTFSUB.GPD"};
// Files staged only to the two spooler folders; the test requires them absent from the system
// drivers folder.
const std::vector<std::string> coreNames = {"Unidrv.dll",   "unidrv.hlp",   "Unidrvui.dll", "Unires.dll",
                                            "STDDTYPE.GDL", "STDSCHEM.GDL", "STDSCHMX.GDL"};
// Files of the current folder that only the wildcard copy takes along.
const std::vector<std::string> currentFolderFiles = {"NRXEXTRA.GPD", "NRXEXTRA.DLL", "NRXEXTRA.INF",
                                                     "NRXEXTRA.HLP", "NRXEXTRA.EXE"};

// Builds a package in the temp folder: x64 and x86 subfolders whose files carry their
// architecture, loose files beside them, and the probe program.
class Staging : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // The same folder is reused across runs and rows; copies below overwrite what is there.
        folder_ = std::string(temp) + "nrx-staging";
        for (const char *architecture : {"x64", "x86"}) {
            SHCreateDirectoryExA(nullptr, (folder_ + "\\" + architecture).c_str(), nullptr);
            std::vector<std::string> names = packageNamesAfterInf;
            names.insert(names.end(), coreNames.begin(), coreNames.end());
            names.push_back(std::string(architecture) == "x64" ? "2Ksetupx64.INF" : "2Ksetup.inf");
            for (const std::string &name : names) {
                const std::string target = folder_ + "\\" + architecture + "\\" + name;
                CopyFileA((packageFolder + "\\" + architecture + "\\" + name).c_str(), target.c_str(), FALSE);
                // Each package's files tell where they came from.
                writeFile(target, readFile(target) + "\n; " + architecture);
            }
        }
        for (const std::string &name : currentFolderFiles)
            writeFile(folder_ + "\\" + name, "current folder " + name);
        // The probe lies in the package folder and runs with it as the current folder, so both
        // architecture subfolders and the loose files lie beside it.
        CopyFileA(stagingProbe.c_str(), (folder_ + "\\staging_probe.exe").c_str(), FALSE);
        // Present on 32-bit Windows; the 64-bit prefix may lack them.
        SHCreateDirectoryExA(nullptr, "C:\\Windows\\System32\\spool\\drivers\\w32x86\\3", nullptr);
        // The spooler directory's "3" subfolder is one of the targets and must exist before
        // anything can land there.
        SHCreateDirectoryExA(nullptr, (driverDirectory() + "\\3").c_str(), nullptr);
    }

    // Removes every staged name from every target, then plants stale copies
    // that the staging must overwrite.
    void clearTargets()
    {
        // Names of both architectures and the loose files are removed, so any file found after a
        // run was put there by that run.
        std::vector<std::string> names = packageNamesAfterInf;
        names.insert(names.end(), coreNames.begin(), coreNames.end());
        names.insert(names.end(), currentFolderFiles.begin(), currentFolderFiles.end());
        names.push_back("2Ksetupx64.INF");
        names.push_back("2Ksetup.inf");
        for (const std::string &target : allTargets()) {
            for (const std::string &name : names)
                DeleteFileA((target + name).c_str());
        }
        // The stale K417.GPD in every target shows that staging overwrites it; Unires.dll is a
        // core file and must stay absent from the system drivers folder, so no stale copy is
        // planted there.
        for (const std::string &target : allTargets()) {
            writeFile(target + "K417.GPD", "stale");
            if (target != systemDrivers)
                writeFile(target + "Unires.dll", "stale");
        }
    }

    // Both architectures' spooler folders and the system drivers folder, each ending in a
    // backslash so that file names are simply appended.
    std::vector<std::string> allTargets() const
    {
        const std::string driverDir = driverDirectory();
        return {driverDir + "\\", driverDir + "\\3\\", x86First, x86Second, systemDrivers};
    }

    // Fixed paths, independent of the prefix's spooler directory.
    static constexpr const char *x86First = "C:\\Windows\\System32\\spool\\drivers\\w32x86\\";
    static constexpr const char *x86Second = "C:\\Windows\\System32\\spool\\drivers\\w32x86\\3\\";
    static constexpr const char *systemDrivers = "C:\\Windows\\System32\\drivers\\";
    std::string folder_;
};

TEST_F(Staging, FilesLandInTheTargetsOfTheRunningWindows)
{
    struct Row {
        const char *what;
        const char *wineVersion; // per-program Windows version; null: the prefix's
        const char *arguments;   // given 64-bit flag and name; empty: as found
        const char *stagedFor;
        bool x64;
        bool wildcardCopy;
        const char *missing; // a package file taken away first
    };
    // Only the 32-bit Windows 8 row expects the wildcard copy; a Windows 8 version given through
    // Wine's per-program setting to a 64-bit probe still gets none.
    const Row rows[] = {
        {"64-bit prefix", nullptr, "", "staged for Windows7 1", true, false, nullptr},
        {"64-bit Windows 8", "win8", "", "staged for Windows8 1", true, false, "GOEMUNI.ini"},
        {"32-bit Windows 8", nullptr, "0 Windows8", "staged for Windows8 0", false, true, "K893.DLL"},
        {"32-bit Windows 7", nullptr, "0 Windows7", "staged for Windows7 0", false, false, nullptr},
    };
    // Wine reads per-program settings under this key; its Version value sets the Windows version
    // that this program alone sees.
    const std::string appKey = "Software\\Wine\\AppDefaults\\staging_probe.exe";
    const std::string driverDir = driverDirectory();
    for (const Row &row : rows) {
        // The fixture's SetUp runs once per test, so it is repeated to restore any package file
        // that an earlier row deleted.
        SetUp();
        clearTargets();
        const std::string architecture = row.x64 ? "x64" : "x86";
        const std::string source = folder_ + "\\" + architecture + "\\";
        // The deleted file must be absent from every target while all other files still arrive, so
        // one missing file does not stop the rest.
        if (row.missing)
            DeleteFileA((source + row.missing).c_str());
        // Removed before the row and again after the run, so each row starts with the prefix's own
        // version.
        RegDeleteKeyA(HKEY_CURRENT_USER, appKey.c_str());
        if (row.wineVersion) {
            HKEY key = nullptr;
            RegCreateKeyExA(HKEY_CURRENT_USER, appKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr);
            RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(row.wineVersion),
                           static_cast<DWORD>(strlen(row.wineVersion) + 1));
            RegCloseKey(key);
        }
        // Wine keeps a registered catalog's INF in the system's INF store.
        const std::string registeredInf =
            std::string("C:\\windows\\inf\\") + (row.x64 ? "2Ksetupx64.INF" : "2Ksetup.inf");
        // Deleted first, so the check below only passes if this run registered the INF.
        DeleteFileA(registeredInf.c_str());
        // An empty argument string leaves the probe to find the 64-bit flag and the Windows name
        // itself.
        const std::string output =
            programOutput("\"" + folder_ + "\\staging_probe.exe\" " + row.arguments, folder_);
        RegDeleteKeyA(HKEY_CURRENT_USER, appKey.c_str());
        EXPECT_NE(output.find(row.stagedFor), std::string::npos) << row.what << ": " << output;

        EXPECT_TRUE(fileExists(registeredInf)) << row.what << ": the setup INF's catalog is registered";

        const std::string first = row.x64 ? driverDir + "\\" : x86First;
        const std::string second = row.x64 ? driverDir + "\\3\\" : x86Second;
        std::vector<std::string> packageNames = packageNamesAfterInf;
        // The architecture's setup INF is staged before the other package files.
        packageNames.insert(packageNames.begin(), row.x64 ? "2Ksetupx64.INF" : "2Ksetup.inf");
        for (const std::string &name : packageNames) {
            const bool missing = row.missing && name == row.missing;
            // Each copy must equal the tagged source of this row's architecture, which also shows
            // that the stale K417.GPD was replaced.
            for (const std::string &target : {first, second, std::string(systemDrivers)}) {
                if (missing)
                    EXPECT_FALSE(fileExists(target + name)) << row.what << ": " << target << name;
                else
                    EXPECT_EQ(readFile(target + name), readFile(source + name))
                        << row.what << ": " << target << name;
            }
        }
        for (const std::string &name : coreNames) {
            for (const std::string &target : {first, second})
                EXPECT_EQ(readFile(target + name), readFile(source + name))
                    << row.what << ": " << target << name;
            // The system drivers folder holds no stale copy of any core file, so any file found
            // here was copied by the run.
            EXPECT_FALSE(fileExists(systemDrivers + name)) << row.what << ": core file " << name;
        }
        // The other architecture's spooler directories get nothing.
        const std::string otherFirst = row.x64 ? x86First : driverDir + "\\";
        EXPECT_FALSE(fileExists(otherFirst + "TTFSUB.GPD")) << row.what;
        // Loose files are looked for in the folder driverDirectory names in every row; only a
        // wildcard row may put them there, otherwise they read as "(missing)".
        for (const std::string &name : currentFolderFiles)
            EXPECT_EQ(readFile(driverDir + "\\" + name),
                      row.wildcardCopy ? readFile(folder_ + "\\" + name) : std::string("(missing)"))
                << row.what << ": " << name;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // InitGoogleTest first takes its own flags out of argv, so argc then counts only the program
    // name and the two paths.
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: file_copy_test <package folder> <staging_probe.exe>\n");
        return 2;
    }
    // Both paths are turned into drive Z: paths, so the Windows file calls in this process can
    // open them.
    packageFolder = windowsPath(argv[1]);
    stagingProbe = windowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
