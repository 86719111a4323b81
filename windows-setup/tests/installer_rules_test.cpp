// The installer's and the staging's plain rules, given the answers that
// Windows gives (some of which Wine never gives).
#include "InstallerRules.h"
#include "SetupState.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Printer creation with the spooler's answers scripted: each attempt takes
// the next error code (0: created).
struct CreationRun {
    // Each name handed to the add callback, in the order tried.
    std::vector<std::string> attempts;
    int localPortsAdded = 0;
    PrinterCreation result;
};

// The answers are taken by value and used up as attempts are made.
CreationRun runCreation(std::deque<DWORD> answers)
{
    CreationRun run;
    run.result = createPrinter(
        "Kitchen",
        [&](const CString &name) -> DWORD {
            run.attempts.push_back(name.str());
            // Once the script runs out every attempt succeeds, so a row need not end with 0.
            if (answers.empty())
                return ERROR_SUCCESS;
            const DWORD answer = answers.front();
            answers.pop_front();
            return answer;
        },
        [&] { ++run.localPortsAdded; });
    return run;
}

TEST(PrinterCreation, AnswersOfTheSpooler)
{
    using Names = std::vector<std::string>;
    struct Row {
        const char *what;
        std::deque<DWORD> answers;
        Names attempts;
        int localPortsAdded;
        bool created;
        PrinterFailureBox box;
    };
    // "port still unknown after one retry": Kitchen gets 1796, one port is added, Kitchen gets
    // 1796 again and creation ends with the unknown-port box, never using the 0; copy names count
    // from "(Copy 1)", and a port is added at most once.
    const Row rows[] = {
        {"created at once", {0}, {"Kitchen"}, 0, true, PrinterFailureBox::none},
        {"name in use twice",
         {1802, 1802, 0},
         {"Kitchen", "Kitchen (Copy 1)", "Kitchen (Copy 2)"},
         0,
         true,
         PrinterFailureBox::none},
        {"unknown port added, then created",
         {1796, 0},
         {"Kitchen", "Kitchen"},
         1,
         true,
         PrinterFailureBox::none},
        {"port still unknown after one retry",
         {1796, 1796, 0},
         {"Kitchen", "Kitchen"},
         1,
         false,
         PrinterFailureBox::unknownPort},
        {"unknown port, then name in use",
         {1796, 1802, 0},
         {"Kitchen", "Kitchen", "Kitchen (Copy 1)"},
         1,
         true,
         PrinterFailureBox::none},
        {"unknown driver", {1797}, {"Kitchen"}, 0, false, PrinterFailureBox::unknownDriver},
        {"unknown driver on a copy name",
         {1802, 1797},
         {"Kitchen", "Kitchen (Copy 1)"},
         0,
         false,
         PrinterFailureBox::unknownDriver},
        {"unknown driver after the port retry",
         {1796, 1797},
         {"Kitchen", "Kitchen"},
         1,
         false,
         PrinterFailureBox::unknownDriver},
        {"other error: silent", {ERROR_ACCESS_DENIED}, {"Kitchen"}, 0, false, PrinterFailureBox::none},
        {"other error on a copy name",
         {1802, ERROR_INVALID_PRINTER_NAME},
         {"Kitchen", "Kitchen (Copy 1)"},
         0,
         false,
         PrinterFailureBox::none},
    };
    for (const Row &row : rows) {
        const CreationRun run = runCreation(row.answers);
        EXPECT_EQ(run.attempts, row.attempts) << row.what;
        EXPECT_EQ(run.localPortsAdded, row.localPortsAdded) << row.what;
        EXPECT_EQ(run.result.created, row.created) << row.what;
        EXPECT_EQ(run.result.box, row.box) << row.what;
        // The result names the last name tried, on failure as well as on success.
        EXPECT_EQ(run.result.name, row.attempts.back().c_str()) << row.what;
    }
}

TEST(PrinterCreation, DefaultRule)
{
    struct Row {
        int setAsDefault;
        int printerCount;
        bool becomesDefault;
    };
    // A ticked box makes the new printer the default; with printers already present an unticked
    // box does not; with none present the new printer becomes the default either way.
    const Row rows[] = {{1, 3, true}, {0, 3, false}, {0, 0, true}, {1, 0, true}};
    for (const Row &row : rows)
        EXPECT_EQ(newPrinterBecomesDefault(row.setAsDefault, row.printerCount), row.becomesDefault)
            << row.setAsDefault << " " << row.printerCount;
}

TEST(StatusMonitor, OnlyForTheMonitorPrinterName)
{
    // Only the exact name "Version - 1.01.007" is accepted, which ties this check to
    // g_monitorPrinterName.
    EXPECT_TRUE(installsStatusMonitor("Version - 1.01.007", g_monitorPrinterName));
    // Refused: a copy name, another letter case, another version, another printer's name and the
    // empty name.
    for (const char *other : {"Version - 1.01.007 (Copy 1)", "version - 1.01.007", "Version - 1.01.011",
                              "Olvane Thermal Receipt Printer", ""})
        EXPECT_FALSE(installsStatusMonitor(other, g_monitorPrinterName)) << other;
}

TEST(StatusMonitor, Locations)
{
    const CString dir = "C:\\windows\\system32\\spool\\drivers\\x64";
    // The folder is the spooler directory plus "STM\"; the program takes the status monitor name
    // plus ".exe" in that folder.
    EXPECT_EQ(statusMonitorFolder(dir), "C:\\windows\\system32\\spool\\drivers\\x64\\STM\\");
    EXPECT_EQ(statusMonitorProgram(dir, g_statusMonitorName),
              "C:\\windows\\system32\\spool\\drivers\\x64\\STM\\Version - 1.01.011.exe");
    // The run data is the program's path in quotes because it contains blanks.
    EXPECT_EQ(statusMonitorRunData(dir, g_statusMonitorName),
              "\"C:\\windows\\system32\\spool\\drivers\\x64\\STM\\Version - 1.01.011.exe\"");
    EXPECT_EQ(statusMonitorRunName(g_statusMonitorName), "NRXVersion - 1.01.011");
    // A folder that already exists counts as ready, so a second install reuses it; other errors do
    // not.
    for (int made : {ERROR_SUCCESS, ERROR_ALREADY_EXISTS})
        EXPECT_TRUE(statusMonitorFolderReady(made)) << made;
    for (int failed : {ERROR_BAD_PATHNAME, ERROR_ACCESS_DENIED, ERROR_FILENAME_EXCED_RANGE})
        EXPECT_FALSE(statusMonitorFolderReady(failed)) << failed;
}

TEST(SetupInf, PathAndRegistration)
{
    struct Row {
        const char *infPath;
        int is64;
        const char *setupInf;
    };
    // The architecture's setup INF name replaces the file name of the given path; a path without a
    // folder gives the bare name, and a path that already names the setup INF comes back
    // unchanged.
    const Row rows[] = {
        {"C:\\pkg\\x64\\ousb_dev_serial_x64.inf", 1, "C:\\pkg\\x64\\2Ksetupx64.inf"},
        {"C:\\pkg\\x86\\ousb_dev_serial_x86.inf", 0, "C:\\pkg\\x86\\2Ksetup.inf"},
        {"C:\\pkg\\x64\\2Ksetupx64.inf", 1, "C:\\pkg\\x64\\2Ksetupx64.inf"},
        {"", 1, "2Ksetupx64.inf"},
        {"", 0, "2Ksetup.inf"},
        {"ousb_dev_serial_x86.inf", 0, "2Ksetup.inf"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(setupInfPath(row.infPath, row.is64), row.setupInf) << row.infPath;

    // A failed registration whose error says the file exists still counts as registered.
    EXPECT_TRUE(setupInfRegistered(TRUE, 0));
    EXPECT_TRUE(setupInfRegistered(FALSE, ERROR_FILE_EXISTS));
    EXPECT_FALSE(setupInfRegistered(FALSE, ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(setupInfRegistered(FALSE, ERROR_ACCESS_DENIED));
}

TEST(Staging, ChoiceByWindows)
{
    struct Row {
        const char *osName;
        int is64;
        int architecture;
        bool wildcardCopy;
    };
    // Architecture 0 means 64-bit and 1 means 32-bit, whatever the name; the wildcard copy needs
    // the exact name "Windows8" on 32-bit, so a lowercase name or a trailing blank does not count.
    const Row rows[] = {
        {"Windows7", 1, 0, false},  {"Windows7", 0, 1, false},
        {"Windows8", 1, 0, false},  {"Windows8", 0, 1, true},
        {"windows8", 0, 1, false},  {"WindowsXP", 0, 1, false},
        {"", 0, 1, false},          {"", 1, 0, false},
        {"Windows8 ", 0, 1, false}, {"WindowsVista", 1, 0, false},
    };
    for (const Row &row : rows) {
        const StagingChoice choice = stagingChoice(row.osName, row.is64);
        EXPECT_EQ(choice.architecture, row.architecture) << row.osName << " " << row.is64;
        EXPECT_EQ(choice.wildcardCopy, row.wildcardCopy) << row.osName << " " << row.is64;
    }
}

// Each copy becomes a "from > to" line, so a mismatch prints readable paths.
std::vector<std::string> describe(const std::vector<FileCopy> &copies)
{
    std::vector<std::string> lines;
    for (const FileCopy &copy : copies)
        lines.push_back(copy.from.str() + " > " + copy.to.str());
    return lines;
}

// Each file goes to all its targets before the next file; the lists keep
// their order.
TEST(Staging, CopiesInOrder)
{
    const CString x64Dir = "C:\\spool\\x64";
    const StagingTargets x64 = stagingTargets(0, x64Dir);
    EXPECT_EQ(x64.first, "C:\\spool\\x64\\");
    EXPECT_EQ(x64.second, "C:\\spool\\x64\\3\\");
    // For 32-bit the targets are fixed folders under w32x86, whatever spooler directory is given.
    const StagingTargets x86 = stagingTargets(1, x64Dir);
    EXPECT_EQ(x86.first, "C:\\Windows\\System32\\spool\\drivers\\w32x86\\");
    EXPECT_EQ(x86.second, "C:\\Windows\\System32\\spool\\drivers\\w32x86\\3\\");
    // The package folder ends in a backslash, and the architecture's subfolder is appended with
    // its own backslash.
    EXPECT_EQ(stagingSourceFolder("C:\\pkg\\", 0), "C:\\pkg\\x64\\");
    EXPECT_EQ(stagingSourceFolder("C:\\pkg\\", 1), "C:\\pkg\\x86\\");

    const std::vector<std::string> packageNames = {"GOEMUNI.dll", "GOEMUNI.ini",  "K417.GPD",
                                                   "K893.DLL",    "STDNAMES.GPD", "TTFSUB.GPD"};
    for (int architecture : {0, 1}) {
        const CString source = stagingSourceFolder("C:\\pkg\\", architecture);
        const StagingTargets targets = stagingTargets(architecture, x64Dir);
        std::vector<std::string> names = packageNames;
        names.insert(names.begin(), architecture == 0 ? "2Ksetupx64.INF" : "2Ksetup.inf");
        std::vector<std::string> expected;
        for (const std::string &name : names) {
            // Each name goes to first, second and the system drivers folder before the next name:
            // 7 names times 3 gives 21 copies.
            for (const CString &target : {targets.first, targets.second, CString(systemDriversFolder)})
                expected.push_back(source.str() + name + " > " + target.str() + name);
        }
        EXPECT_EQ(describe(packageFileCopies(architecture, source, targets)), expected) << architecture;
    }

    // Core files go only to the two spooler targets, each to first and then to second: 7 names
    // times 2 gives 14 copies.
    const std::vector<std::string> coreNames = {"Unidrv.dll",   "unidrv.hlp",   "Unidrvui.dll", "Unires.dll",
                                                "STDDTYPE.GDL", "STDSCHEM.GDL", "STDSCHMX.GDL"};
    std::vector<std::string> expected;
    for (const std::string &name : coreNames) {
        expected.push_back("C:\\pkg\\x64\\" + name + " > C:\\spool\\x64\\" + name);
        expected.push_back("C:\\pkg\\x64\\" + name + " > C:\\spool\\x64\\3\\" + name);
    }
    EXPECT_EQ(describe(coreFileCopies("C:\\pkg\\x64\\", x64)), expected);
}

} // namespace
