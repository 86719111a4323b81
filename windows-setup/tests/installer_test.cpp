// CInstaller against Wine's spooler, SetupAPI, registry and shell.
//
//   installer_test <package folder (package/windows)> <status_monitor_probe.exe>
//
// Wine 8 accepts two printer records that Windows refuses: a name already in
// use and a port it does not know; and it refuses the installer's record,
// which leaves the data type to the spooler (Windows takes "RAW"). The
// installer under test therefore gets Windows' answers for these from a
// subclass that asks Wine's spooler first (does the name exist, is the port
// listed?) and hands every other record on to Wine with "RAW" filled in;
// everything after the spooler's answer runs unchanged.
#include "CInstaller.h"
#include "SetupState.h"
#include "SpoolerTestSupport.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

using namespace windowdriver;
using spoolertest::driverDirectory;

namespace {

std::string packageFolder;
std::string statusMonitorProbe;
std::string workFolder; // the current folder while the tests run

class TestApp : public CWinApp {};
TestApp testApp;

bool fileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool printerExists(const char *name)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char *>(name), &printer, nullptr))
        return false;
    ClosePrinter(printer);
    return true;
}

bool portListed(const std::string &port)
{
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    if (!EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &returned))
        return false;
    const auto *ports = reinterpret_cast<const PORT_INFO_2A *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (lstrcmpiA(ports[i].pPortName, port.c_str()) == 0)
            return true;
    }
    return false;
}

struct PrinterFacts {
    bool found = false;
    std::string port;
    std::string driver;
    std::string processor;
    DWORD attributes = 0;
    DWORD priority = 0;
};

PrinterFacts readPrinter(const std::string &name)
{
    PrinterFacts facts;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char *>(name.c_str()), &printer, nullptr))
        return facts;
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (GetPrinterA(printer, 2, buffer.data(), needed, &needed)) {
        const auto *info = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
        facts.found = true;
        facts.port = info->pPortName ? info->pPortName : "";
        facts.driver = info->pDriverName ? info->pDriverName : "";
        facts.processor = info->pPrintProcessor ? info->pPrintProcessor : "";
        facts.attributes = info->Attributes;
        facts.priority = info->Priority;
    }
    ClosePrinter(printer);
    return facts;
}

void deletePrinter(const std::string &name)
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char *>(name.c_str()), &printer, &access))
        return;
    DeletePrinter(printer);
    ClosePrinter(printer);
}

// Where Windows keeps the user's default printer.
constexpr const char *deviceKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

std::string defaultPrinter()
{
    char name[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!GetDefaultPrinterA(name, &size))
        return {};
    return name;
}

// What the installer handed to the spooler.
struct PrinterRecord {
    std::string name;
    std::string share;
    std::string port;
    std::string driver;
    std::string processor;
    bool dataTypeGiven = true;
    DWORD attributes = 0;
    DWORD priority = 0;
};

std::string text(const char *value)
{
    return value ? value : "(null)";
}

// The installer with Windows' answers where Wine's differ (see the top).
class WindowsLikeInstaller : public CInstaller {
public:
    std::vector<PrinterRecord> records;
    // Answers given instead of the spooler's, one per attempt (0: ask Wine).
    std::deque<DWORD> scriptedErrors;
    DRIVER_INFO_6A driver{};
    std::string driverDependentFiles;
    std::string driverStrings[8];
    DWORD scriptedDriverError = 0;
    // Every name given to SetDefaultPrinterA after a creation.
    std::vector<std::string> defaultsSet;

protected:
    BOOL SpoolerSetDefaultPrinter(const char *name) override
    {
        defaultsSet.push_back(text(name));
        return CInstaller::SpoolerSetDefaultPrinter(name);
    }

    HANDLE SpoolerAddPrinter(PRINTER_INFO_2A &printer) override
    {
        records.push_back({text(printer.pPrinterName), text(printer.pShareName), text(printer.pPortName),
                           text(printer.pDriverName), text(printer.pPrintProcessor),
                           printer.pDatatype != nullptr, printer.Attributes, printer.Priority});
        DWORD error = 0;
        if (!scriptedErrors.empty()) {
            error = scriptedErrors.front();
            scriptedErrors.pop_front();
        }
        if (error == 0 && printerExists(printer.pPrinterName))
            error = ERROR_PRINTER_ALREADY_EXISTS;
        if (error == 0 && !portListed(printer.pPortName))
            error = ERROR_UNKNOWN_PORT;
        if (error != 0) {
            SetLastError(error);
            return nullptr;
        }
        PRINTER_INFO_2A forWine = printer;
        if (!forWine.pDatatype)
            forWine.pDatatype = const_cast<char *>("RAW");
        HANDLE created = CInstaller::SpoolerAddPrinter(forWine);
        // Windows can make a printer created with the default attribute the
        // default printer at once; Wine never does.
        if (created && (printer.Attributes & PRINTER_ATTRIBUTE_DEFAULT))
            SetDefaultPrinterA(printer.pPrinterName);
        return created;
    }

    BOOL SpoolerAddPrinterDriver(DRIVER_INFO_6A &record) override
    {
        driver = record;
        const char *strings[] = {record.pName,      record.pEnvironment, record.pDriverPath,
                                 record.pDataFile,  record.pConfigFile,  record.pHelpFile,
                                 record.pszMfgName, record.pszProvider};
        for (int i = 0; i < 8; ++i)
            driverStrings[i] = text(strings[i]);
        driverDependentFiles.clear();
        for (const char *file = record.pDependentFiles; file && *file; file += strlen(file) + 1)
            driverDependentFiles += std::string(file) + "|";
        if (scriptedDriverError != 0) {
            SetLastError(scriptedDriverError);
            return FALSE;
        }
        return CInstaller::SpoolerAddPrinterDriver(record);
    }
};

struct Box {
    std::string caption;
    std::string text;
    HICON icon;
};

// Runs `call` on this thread while a watcher answers (OK) and records every
// message box with one of `captions` that this process shows meanwhile.
template <typename Call> std::vector<Box> collectBoxes(const std::vector<std::string> &captions, Call call)
{
    std::vector<Box> boxes;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            for (const std::string &caption : captions) {
                if (HWND box = findDialog(caption, {}, GetCurrentProcessId())) {
                    boxes.push_back({caption, messageBoxText(box), messageBoxIcon(box)});
                    answer(box, IDOK);
                    waitUntilGone(box, 5000);
                }
            }
            Sleep(20);
        }
    });
    call();
    done = true;
    watcher.join();
    return boxes;
}

const std::vector<std::string> allCaptions = {AfxGetAppName(), "NRX Series Printer Driver - Setup"};

class Installer : public testing::Test {
protected:
    void SetUp() override
    {
        g_is64 = 1;
        g_setAsDefault = 0;
        g_printerCount = 1;
        g_infPath = "";
        g_vcomInfPath = "";
    }
    void TearDown() override
    {
        for (const std::string &name : created_)
            deletePrinter(name);
    }
    // Registers the driver under `name` and creates the printer on `port`.
    int install(WindowsLikeInstaller &installer, const char *name, const char *port)
    {
        g_printerName = name;
        installer.m_port = port;
        if (!installer.GetDriverDirectory() || !installer.AddDriver())
            return -1;
        const int created = installer.AddPrinter();
        if (created)
            created_.push_back(installer.m_printerName.str());
        return created;
    }
    void forget(const std::string &name) { created_.push_back(name); }

private:
    std::vector<std::string> created_;
};

TEST_F(Installer, DriverRegisteredWithTheRecord)
{
    WindowsLikeInstaller installer;
    g_printerName = "NRX record printer";
    ASSERT_EQ(installer.GetDriverDirectory(), 1);
    ASSERT_EQ(installer.AddDriver(), 1) << GetLastError();

    EXPECT_EQ(installer.driver.cVersion, 3u);
    const std::string expected[] = {"NRX record printer", "Windows x64", "unidrv.dll", "K417.GPD",
                                    "unidrvui.dll",       "unidrv.hlp",  "NRX-Series", "NRX-Series"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(installer.driverStrings[i], expected[i]) << i;
    EXPECT_EQ(installer.driverDependentFiles, "K893.dll|GOEMUNI.ini|GOEMUNI.dll|unidrvui.dll|unidrv.dll|"
                                              "unidrv.hlp|unires.dll|stdnames.gpd|");
    EXPECT_EQ(text(installer.driver.pszHardwareID), "USB\\VID_1CBE&PID_0002");
    EXPECT_EQ(text(installer.driver.pszOEMUrl), NRX_OEM_URL);
    EXPECT_EQ(installer.driver.pMonitorName, nullptr);
    EXPECT_EQ(installer.driver.pDefaultDataType, nullptr);
    EXPECT_EQ(installer.driver.pszzPreviousNames, nullptr);
    EXPECT_EQ(installer.driver.dwlDriverVersion, 0x0005000000000006ull);
    SYSTEMTIME date{};
    FileTimeToSystemTime(&installer.driver.ftDriverDate, &date);
    EXPECT_EQ(date.wYear, 2009);
    EXPECT_EQ(date.wMonth, 6);
    EXPECT_EQ(date.wDay, 15);
    EXPECT_EQ(date.wHour + date.wMinute + date.wSecond + date.wMilliseconds, 0);

    // What Wine's spooler keeps (it leaves maker, provider, hardware id,
    // date and version empty at level 6).
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrinterDriversA(nullptr, const_cast<char *>("Windows x64"), 3, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, const_cast<char *>("Windows x64"), 3, buffer.data(), needed,
                                    &needed, &returned));
    const auto *drivers = reinterpret_cast<const DRIVER_INFO_3A *>(buffer.data());
    const DRIVER_INFO_3A *registered = nullptr;
    for (DWORD i = 0; i < returned; ++i) {
        if (std::string(drivers[i].pName) == "NRX record printer")
            registered = &drivers[i];
    }
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->cVersion, 3u);
    const std::string directory = driverDirectory() + "\\3\\";
    EXPECT_EQ(lstrcmpiA(registered->pDriverPath, (directory + "unidrv.dll").c_str()), 0)
        << registered->pDriverPath;
    EXPECT_EQ(lstrcmpiA(registered->pDataFile, (directory + "K417.GPD").c_str()), 0) << registered->pDataFile;
    EXPECT_EQ(lstrcmpiA(registered->pConfigFile, (directory + "unidrvui.dll").c_str()), 0);
    EXPECT_EQ(lstrcmpiA(registered->pHelpFile, (directory + "unidrv.hlp").c_str()), 0);
    int dependents = 0;
    for (const char *file = registered->pDependentFiles; file && *file; file += strlen(file) + 1)
        ++dependents;
    EXPECT_EQ(dependents, 8);
}

TEST_F(Installer, RefusedDriverIsReported)
{
    WindowsLikeInstaller installer;
    installer.scriptedDriverError = ERROR_ACCESS_DENIED;
    g_printerName = "NRX refused driver";
    ASSERT_EQ(installer.GetDriverDirectory(), 1);
    int added = -1;
    const std::vector<Box> boxes = collectBoxes(allCaptions, [&] { added = installer.AddDriver(); });
    EXPECT_EQ(added, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, AfxGetAppName());
    EXPECT_EQ(boxes[0].text, "error code is 5");
    EXPECT_EQ(boxes[0].icon, LoadIconA(nullptr, IDI_EXCLAMATION));
}

// The record as the installer gives it, on the ports a user picks.
TEST_F(Installer, PrinterOnAPort)
{
    for (const char *port : {"LPT1:", "COM2:"}) {
        WindowsLikeInstaller installer;
        const std::string name = std::string("NRX on ") + port;
        ASSERT_EQ(install(installer, name.c_str(), port), 1) << port << " " << GetLastError();
        EXPECT_EQ(installer.m_printerName, name.c_str());
        ASSERT_EQ(installer.records.size(), 1u);
        const PrinterRecord &record = installer.records[0];
        EXPECT_EQ(record.name, name);
        EXPECT_EQ(record.share, name);
        EXPECT_EQ(record.port, port);
        EXPECT_EQ(record.driver, name);
        EXPECT_EQ(record.processor, "winprint");
        EXPECT_FALSE(record.dataTypeGiven) << "the spooler chooses the data type";
        EXPECT_EQ(record.attributes, 0x204u);
        EXPECT_EQ(record.priority, 1u);

        const PrinterFacts facts = readPrinter(name);
        ASSERT_TRUE(facts.found) << port;
        EXPECT_EQ(facts.port, port);
        EXPECT_EQ(facts.driver, name);
        EXPECT_EQ(lstrcmpiA(facts.processor.c_str(), "winprint"), 0) << facts.processor;
        EXPECT_EQ(facts.priority, 1u);
    }
}

// Windows refuses a name in use with 1802: the first free copy name is taken,
// while driver and share keep the plain name.
TEST_F(Installer, NameClashTakesTheNextCopyNumber)
{
    const char *name = "NRX clash";
    const std::vector<std::string> expected = {"NRX clash", "NRX clash (Copy 1)", "NRX clash (Copy 2)"};
    for (size_t i = 0; i < expected.size(); ++i) {
        WindowsLikeInstaller installer;
        ASSERT_EQ(install(installer, name, "LPT2:"), 1) << i;
        EXPECT_EQ(installer.m_printerName, expected[i].c_str());
        ASSERT_EQ(installer.records.size(), i + 1);
        for (size_t attempt = 0; attempt <= i; ++attempt) {
            EXPECT_EQ(installer.records[attempt].name, expected[attempt]);
            EXPECT_EQ(installer.records[attempt].driver, name);
            EXPECT_EQ(installer.records[attempt].share, name);
        }
        const PrinterFacts facts = readPrinter(expected[i]);
        EXPECT_TRUE(facts.found) << expected[i];
        EXPECT_EQ(facts.driver, name);
    }
}

// A port the spooler does not list is added through the Local Port monitor
// and the printer is tried exactly once more.
TEST_F(Installer, UnknownPortIsAddedAndTriedOnceMore)
{
    ASSERT_FALSE(portListed("COM9:"));
    WindowsLikeInstaller installer;
    std::vector<Box> boxes =
        collectBoxes(allCaptions, [&] { EXPECT_EQ(install(installer, "NRX new port", "COM9:"), 1); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(portListed("COM9:"));
    ASSERT_EQ(installer.records.size(), 2u);
    EXPECT_EQ(readPrinter("NRX new port").port, "COM9:");

    // Still unknown after the retry: the user is told, nothing is created.
    WindowsLikeInstaller refused;
    refused.scriptedErrors = {ERROR_UNKNOWN_PORT, ERROR_UNKNOWN_PORT, 0};
    int created = -1;
    boxes = collectBoxes(allCaptions, [&] { created = install(refused, "NRX refused port", "COM9:"); });
    EXPECT_EQ(created, 0);
    EXPECT_EQ(refused.records.size(), 2u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, AfxGetAppName());
    EXPECT_EQ(boxes[0].text, "Unkown PORT. Installation failed!!");
    EXPECT_EQ(boxes[0].icon, nullptr);
    EXPECT_FALSE(printerExists("NRX refused port"));
}

TEST_F(Installer, AddLocalPortResults)
{
    WindowsLikeInstaller installer;
    EXPECT_EQ(installer.AddLocalPort(L"COM11:"), 0);
    EXPECT_TRUE(portListed("COM11:"));
}

// Windows answers 1797 for a driver it does not know (Wine: 87); other
// errors end silently.
TEST_F(Installer, RefusedPrinterReports)
{
    struct Row {
        DWORD error;
        std::vector<std::string> box; // caption, text; empty: no box
        HICON icon;
    };
    const Row rows[] = {
        {ERROR_UNKNOWN_PRINTER_DRIVER,
         {"NRX Series Printer Driver - Setup", "Printer driver unknown."},
         LoadIconA(nullptr, IDI_HAND)},
        {ERROR_ACCESS_DENIED, {}, nullptr},
    };
    for (const Row &row : rows) {
        WindowsLikeInstaller installer;
        installer.scriptedErrors = {row.error};
        int created = -1;
        const std::vector<Box> boxes =
            collectBoxes(allCaptions, [&] { created = install(installer, "NRX refused printer", "LPT1:"); });
        EXPECT_EQ(created, 0) << row.error;
        EXPECT_EQ(installer.records.size(), 1u) << row.error;
        if (row.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << row.error;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << row.error;
        EXPECT_EQ(boxes[0].caption, row.box[0]);
        EXPECT_EQ(boxes[0].text, row.box[1]);
        EXPECT_EQ(boxes[0].icon, row.icon);
    }
}

// Ticked: the new printer is the default. Unticked with printers present at
// opening: the earlier default is the default again (the spooler made the new
// printer the default on creation, as Windows can), also for a copy name; with
// no earlier default, SetDefaultPrinterA gets an empty name. No printer at
// opening: the new one is the default whatever the box said.
TEST_F(Installer, DefaultPrinterRules)
{
    struct Row {
        int setAsDefault;
        int printerCount;
        bool earlierDefault;
        bool newBecomesDefault;
    };
    const Row rows[] = {{1, 1, true, true}, {0, 1, true, false}, {0, 0, true, true}, {0, 1, false, false}};
    int round = 0;
    for (const Row &row : rows) {
        const std::string earlier = "NRX earlier default " + std::to_string(round);
        const std::string name = "NRX default rule " + std::to_string(round++);
        {
            WindowsLikeInstaller first;
            g_setAsDefault = 1;
            ASSERT_EQ(install(first, earlier.c_str(), "LPT1:"), 1);
        }
        ASSERT_EQ(defaultPrinter(), earlier);
        g_setAsDefault = row.setAsDefault;
        g_printerCount = row.printerCount;
        // Twice: the second gets a copy number.
        for (const char *copy : {"", " (Copy 1)"}) {
            if (!row.earlierDefault) {
                RegDeleteKeyValueA(HKEY_CURRENT_USER, deviceKey, "Device");
                ASSERT_EQ(defaultPrinter(), "") << "no default printer";
            }
            WindowsLikeInstaller installer;
            ASSERT_EQ(install(installer, name.c_str(), "LPT3:"), 1);
            const std::string created = name + copy;
            const std::string expected = row.newBecomesDefault ? created : row.earlierDefault ? earlier : "";
            EXPECT_EQ(installer.m_printerName, created.c_str());
            EXPECT_EQ(installer.defaultsSet, std::vector<std::string>{expected})
                << row.setAsDefault << " " << row.printerCount << copy;
            if (row.earlierDefault) {
                EXPECT_EQ(defaultPrinter(), expected) << row.setAsDefault << " " << row.printerCount << copy;
            }
        }
    }
}

class StatusMonitor : public Installer {
protected:
    void SetUp() override
    {
        Installer::SetUp();
        stmFolder_ = driverDirectory() + "\\STM\\";
        program_ = stmFolder_ + "Version - 1.01.011.exe";
        DeleteFileA((program_ + ".started").c_str());
        // A monitor that an earlier row started may still be ending, and a
        // running program's file cannot be removed until it has.
        EXPECT_TRUE(waitUntil([&] {
            return DeleteFileA(program_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
                   GetLastError() == ERROR_PATH_NOT_FOUND;
        })) << program_
            << " stays";
        RemoveDirectoryA(stmFolder_.c_str());
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, runKey, runValue);
    }
    std::string runData()
    {
        char data[MAX_PATH] = {};
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, runKey, runValue, RRF_RT_ANY, &type, data, &size) !=
            ERROR_SUCCESS)
            return "(none)";
        return type == REG_SZ ? data : "(not REG_SZ)";
    }
    // The program's path in quotes: it holds blanks.
    std::string runCommand() const { return "\"" + program_ + "\""; }
    bool started(DWORD timeoutMs) const
    {
        return waitUntil([&] { return fileExists(program_ + ".started"); }, timeoutMs);
    }
    static constexpr const char *runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char *runValue = "NRXVersion - 1.01.011";
    std::string stmFolder_;
    std::string program_;
};

// Install goes on after the printer: status monitor only for the monitor
// printer's exact name, the setup INF after every created printer.
TEST_F(StatusMonitor, InstalledOnlyForTheMonitorPrinter)
{
    struct Row {
        const char *name;
        bool monitor;
    };
    // The second "Version - 1.01.007" is created as "... (Copy 1)".
    const Row rows[] = {{"Olvane Thermal Receipt Printer", false},
                        {"Version - 1.01.007", true},
                        {"Version - 1.01.007", false}};
    for (const Row &row : rows) {
        SetUp();
        const std::string setupInf = driverDirectory().substr(0, 3) + "windows\\inf\\2Ksetupx64.inf";
        DeleteFileA(setupInf.c_str());
        g_printerName = row.name;
        WindowsLikeInstaller installer;
        installer.m_port = "LPT1:";
        installer.Install();
        forget(installer.m_printerName.str());
        ASSERT_TRUE(printerExists(installer.m_printerName)) << row.name;
        EXPECT_EQ(fileExists(program_), row.monitor) << installer.m_printerName.GetString();
        EXPECT_EQ(runData(), row.monitor ? runCommand() : "(none)");
        EXPECT_EQ(started(row.monitor ? windowTimeoutMs : 1000), row.monitor);
        EXPECT_TRUE(fileExists(setupInf)) << "the setup INF is registered after every printer";
        EXPECT_EQ(g_infPath, "2Ksetupx64.inf");
    }
}

// The arrival wait's step: copy, register and start, then the monitor
// printer is the default; a second run replaces and reuses what is there.
TEST_F(StatusMonitor, InstallStatusMonitorAfterUsbArrival)
{
    {
        WindowsLikeInstaller monitorPrinter;
        g_setAsDefault = 1;
        ASSERT_EQ(install(monitorPrinter, "Version - 1.01.007", "COM3:"), 1);
        WindowsLikeInstaller other;
        ASSERT_EQ(install(other, "NRX other default", "LPT1:"), 1);
        ASSERT_EQ(defaultPrinter(), "NRX other default");
    }
    for (int round = 0; round < 2; ++round) {
        DeleteFileA((program_ + ".started").c_str());
        CInstaller installer;
        installer.InstallStatusMonitor();
        EXPECT_TRUE(fileExists(program_)) << round;
        EXPECT_EQ(runData(), runCommand()) << round;
        EXPECT_TRUE(started(windowTimeoutMs)) << round;
        EXPECT_EQ(defaultPrinter(), "Version - 1.01.007") << round;
    }

    // The Run value starts the monitor at logon the way a command line does.
    DeleteFileA((program_ + ".started").c_str());
    std::string command = runData();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << command;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_TRUE(started(windowTimeoutMs));
}

TEST(SetupInf, CopyInfRegistersOnceAndAgain)
{
    g_is64 = 1;
    const std::string setupInf = driverDirectory().substr(0, 3) + "windows\\inf\\2Ksetupx64.inf";
    DeleteFileA(setupInf.c_str());
    // In the USB flow the INF lies beside the virtual COM-port driver INF.
    g_infPath = (workFolder + "\\x64\\ousb_dev_serial_x64.inf").c_str();
    CInstaller installer;
    EXPECT_EQ(installer.CopyInf(), 1);
    EXPECT_EQ(g_infPath, (workFolder + "\\x64\\2Ksetupx64.inf").c_str());
    EXPECT_TRUE(fileExists(setupInf));
    EXPECT_EQ(installer.CopyInf(), 1) << "already registered";
    EXPECT_EQ(g_infPath, (workFolder + "\\x64\\2Ksetupx64.inf").c_str());

    g_infPath = (workFolder + "\\nowhere\\ousb_dev_serial_x64.inf").c_str();
    EXPECT_EQ(installer.CopyInf(), 0);
}

// The USB device's driver comes from the virtual COM-port driver INF.
TEST(UsbDriver, UpdatedFromTheVirtualComInf)
{
    g_vcomInfPath = (workFolder + "\\x64\\ousb_dev_serial_x64.inf").c_str();
    g_infPath = (workFolder + "\\x64\\2Ksetupx64.inf").c_str();
    CInstaller installer;
    EXPECT_EQ(installer.UpdateUsbDriver(), 1);
    EXPECT_STREQ(installer.m_usbInfPath, g_vcomInfPath.GetString());
}

// The package as Setup finds it: x64\ beside the program, and the status
// monitor and the setup INF in the current folder; the staged driver files
// in the spooler's directory.
void preparePackage()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    workFolder = std::string(temp) + "nrx-installer-test";
    SHCreateDirectoryExA(nullptr, (workFolder + "\\STM").c_str(), nullptr);
    SHCreateDirectoryExA(nullptr, (workFolder + "\\x64").c_str(), nullptr);
    const std::string driverDir = driverDirectory();
    SHCreateDirectoryExA(nullptr, (driverDir + "\\3").c_str(), nullptr);
    for (const char *name :
         {"2Ksetupx64.INF", "GOEMUNI.dll", "GOEMUNI.ini", "K417.GPD", "K893.DLL", "STDNAMES.GPD",
          "TTFSUB.GPD", "Unidrv.dll", "unidrv.hlp", "Unidrvui.dll", "Unires.dll", "STDDTYPE.GDL",
          "STDSCHEM.GDL", "STDSCHMX.GDL", "ousb_dev_serial_x64.inf"}) {
        const std::string source = packageFolder + "\\x64\\" + name;
        CopyFileA(source.c_str(), (workFolder + "\\x64\\" + name).c_str(), FALSE);
        CopyFileA(source.c_str(), (driverDir + "\\" + name).c_str(), FALSE);
    }
    CopyFileA((packageFolder + "\\x64\\2Ksetupx64.INF").c_str(), (workFolder + "\\2Ksetupx64.INF").c_str(),
              FALSE);
    CopyFileA(statusMonitorProbe.c_str(), (workFolder + "\\STM\\Version - 1.01.011.exe").c_str(), FALSE);
    SetCurrentDirectoryA(workFolder.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: installer_test <package folder> <status_monitor_probe.exe>\n");
        return 2;
    }
    packageFolder = windowsPath(argv[1]);
    statusMonitorProbe = windowsPath(argv[2]);
    preparePackage();
    return RUN_ALL_TESTS();
}
