// The network port dialog and the printer parameter dialog, run modally in
// this process while a test thread drives them like a user, inside the
// network rig: this program (and its wineserver) in the host namespace, the
// printer simulator in the other. Each rig scenario runs one test suite:
//
//   Quiet        printers that answer no probe (replies are handed to the
//                dialog by the test, as the worker would), one with a raw
//                print port and one that refuses it
//   Discovery    twelve datagrams per probe, some of them no usable reply
//   ThreeAnswers three printers
//
// The simulator's log ($NRX_RIG_DIR/sim.log) tells what reached the printers.
#include "AddNewTCPIPPort.h"
#include "NetworkWorkers.h"
#include "PrinterParameterSettings.h"
#include "SetupState.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <new>
#include <vector>

using namespace windowdriver;

namespace {

constexpr const char *portDialogCaption = "Add New TCP/IP Port";
constexpr const char *parameterCaption = "Printer New IP Settings";
constexpr const char *failedText = "Couldn't change Printer Parameters. Try again!!";
constexpr const char *changedText = "Printer Parameters changed successfully";
constexpr const char *testPageHex = "1D284102000002";

class TestApp : public CWinApp {};
TestApp testApp;

// The rescan's probe worker in a child run of the program's end
// (RescanAtExit), watched through a handle of the test's own.
HANDLE watchedProbeWorker = nullptr;

// In that child: when the global objects are destroyed, writes to the file
// named in NRX_EXIT_MARKER whether the probe worker still ran then.
struct GlobalObjectsEndMarker {
    GlobalObjectsEndMarker() = default;
    GlobalObjectsEndMarker(const GlobalObjectsEndMarker &) = delete;
    GlobalObjectsEndMarker &operator=(const GlobalObjectsEndMarker &) = delete;
    ~GlobalObjectsEndMarker()
    {
        const char *path = getenv("NRX_EXIT_MARKER");
        if (!path || !getenv("NRX_EXIT_ROW"))
            return;
        if (FILE *marker = std::fopen(path, "w")) {
            const bool running = watchedProbeWorker && WaitForSingleObject(watchedProbeWorker, 0) ==
                                                           static_cast<DWORD>(WAIT_TIMEOUT);
            std::fputs(running ? "worker running" : "workers ended", marker);
            std::fclose(marker);
        }
    }
};
GlobalObjectsEndMarker globalObjectsEndMarker;

// ---- The simulator's log ----------------------------------------------------

std::vector<std::string> simLog()
{
    const char *rigDir = getenv("NRX_RIG_DIR");
    std::vector<std::string> lines;
    if (!rigDir)
        return lines;
    std::ifstream log(windowsPath(std::string(rigDir) + "/sim.log"));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

bool hasAll(const std::string &line, std::initializer_list<std::string> parts)
{
    for (const std::string &part : parts) {
        if (line.find(part) == std::string::npos)
            return false;
    }
    return true;
}

int simLogCount(std::initializer_list<std::string> parts)
{
    int count = 0;
    for (const std::string &line : simLog())
        count += hasAll(line, parts) ? 1 : 0;
    return count;
}

std::vector<std::string> simLogLines(std::initializer_list<std::string> parts)
{
    std::vector<std::string> matching;
    for (const std::string &line : simLog()) {
        if (hasAll(line, parts))
            matching.push_back(line);
    }
    return matching;
}

// The value of a string field of a log line.
std::string field(const std::string &line, const std::string &name)
{
    const std::string key = "\"" + name + "\":\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos)
        return {};
    const std::size_t end = line.find('"', start + key.size());
    return line.substr(start + key.size(), end - start - key.size());
}

// ---- Driving the dialogs ------------------------------------------------------

std::vector<std::string> comboEntries(HWND dialog, int id)
{
    HWND combo = GetDlgItem(dialog, id);
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::string text(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.find('\0'));
        entries.push_back(text);
    }
    return entries;
}

int comboCount(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
}

int comboSelection(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

void selectEntry(HWND dialog, int id, int entry)
{
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, entry, 0);
}

std::string statusLine(HWND dialog)
{
    return windowText(GetDlgItem(dialog, IDC_NET_STATUS));
}

// The text colour the dialog chooses for one of its controls.
COLORREF textColourOf(HWND dialog, HWND control)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return colour;
}

bool waitForEntries(HWND dialog, int count, DWORD timeoutMs = 10000)
{
    return waitUntil([&] { return comboCount(dialog, IDC_IP_COMBO) >= count; }, timeoutMs);
}

// A message box of this program (captioned with its name, or `caption`).
HWND waitForBox(const char *caption = nullptr, DWORD timeoutMs = 10000)
{
    return waitForDialog(caption ? caption : AfxGetAppName(), {}, GetCurrentProcessId(), timeoutMs);
}

// Answers the box that must come now with OK and returns its text.
std::string answerBox(const char *caption = nullptr, DWORD timeoutMs = 10000)
{
    HWND box = waitForBox(caption, timeoutMs);
    if (!box)
        return "(no box)";
    const std::string text = messageBoxText(box);
    answer(box, IDOK);
    waitUntilGone(box, 5000);
    return text;
}

void closeEverything(HWND portDialog)
{
    waitUntil(
        [&] {
            for (const char *caption : {"Warning", AfxGetAppName()}) {
                if (HWND box = findDialog(caption, {}, GetCurrentProcessId()))
                    answer(box, IDOK);
            }
            if (HWND parameters = findDialog(parameterCaption, {}, GetCurrentProcessId()))
                PostMessageA(parameters, WM_COMMAND, IDCANCEL, 0);
            PostMessageA(portDialog, WM_COMMAND, IDCANCEL, 0);
            return !IsWindow(portDialog) || !IsWindowVisible(portDialog);
        },
        30000);
}

// Runs the network port dialog modally with `script` driving it from a test
// thread; whatever the script leaves open is closed afterwards.
// Answers the parameter dialog's boxes and cancels it until it has gone.
void closeParameterDialog(HWND window)
{
    waitUntil(
        [&] {
            if (HWND box = findDialog(AfxGetAppName(), {}, GetCurrentProcessId()))
                answer(box, IDOK);
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            return !IsWindow(window) || !IsWindowVisible(window);
        },
        30000);
}

void runPortDialog(const std::function<void(HWND, AddNewTCPIPPort &)> &script)
{
    AddNewTCPIPPort dialog(nullptr);
    testApp.m_pMainWnd = &dialog;
    runScripted(
        "the network port dialog", [&] { return dialog.DoModal(); },
        [] { return waitForDialog(portDialogCaption, {}, GetCurrentProcessId()); },
        [&](HWND window) { script(window, dialog); }, closeEverything);
    testApp.m_pMainWnd = nullptr;
}

// Opens the parameter dialog for the selected printer and waits for it.
HWND openParameterDialog(HWND portDialog)
{
    postClick(portDialog, IDC_NEW_IP_SETTINGS);
    return waitForDialog(parameterCaption, {}, GetCurrentProcessId(), 10000);
}

void typeSettings(HWND parameters, const char *ip, const char *mask, const char *gateway)
{
    setText(GetDlgItem(parameters, IDC_NEW_IP), ip);
    setText(GetDlgItem(parameters, IDC_NEW_MASK), mask);
    setText(GetDlgItem(parameters, IDC_NEW_GATEWAY), gateway);
}

std::string reply(const std::string &mac, const std::string &ip, const std::string &port = "9100",
                  const std::string &subnet = "255.255.255.0", const std::string &gateway = "203.0.113.1")
{
    return "MAC:" + mac + ";DHCP:0;DTIMEOUT:30;IP:" + ip + ";SUBNETWORK:" + subnet + ";GATEWAY:" + gateway +
           ";PRNPORT:" + port + ";";
}

// Holds the dialog's thread inside one message, as the 15 s and 20 s waits or
// a self-test page to a printer that holds the connection do, until the
// blocker is released. Works from outside: the dialog's window procedure is
// wrapped while the blocker lives.
class DialogThreadBlocker {
public:
    explicit DialogThreadBlocker(HWND dialog) : dialog_(dialog)
    {
        release() = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        entered() = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        previous() = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BlockingProcedure)));
        PostMessageA(dialog, blockMessage, 0, 0);
        blocked_ = WaitForSingleObject(entered(), 10000) == WAIT_OBJECT_0;
    }
    ~DialogThreadBlocker() { Release(); }
    DialogThreadBlocker(const DialogThreadBlocker &) = delete;
    DialogThreadBlocker &operator=(const DialogThreadBlocker &) = delete;

    bool Blocked() const { return blocked_; }
    void Release()
    {
        if (!release())
            return;
        SetEvent(release());
        SetWindowLongPtrA(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous()));
        CloseHandle(release());
        CloseHandle(entered());
        release() = nullptr;
    }

private:
    static constexpr UINT blockMessage = WM_APP + 0x300;
    static HANDLE &release()
    {
        static HANDLE event = nullptr;
        return event;
    }
    static HANDLE &entered()
    {
        static HANDLE event = nullptr;
        return event;
    }
    static WNDPROC &previous()
    {
        static WNDPROC procedure = nullptr;
        return procedure;
    }
    static LRESULT CALLBACK BlockingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == blockMessage) {
            SetEvent(entered());
            WaitForSingleObject(release(), 60000);
            return 0;
        }
        return CallWindowProcA(previous(), window, message, wParam, lParam);
    }

    HWND dialog_;
    bool blocked_ = false;
};

// The private memory this process has committed, in megabytes: the sum of
// its committed private regions (Wine fills no process memory counter).
double committedMegabytes()
{
    SIZE_T committed = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (auto *address = static_cast<const char *>(nullptr);
         VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char *>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            committed += region.RegionSize;
    }
    return committed / 1048576.0;
}

// Bytes waiting in the discovery worker's socket.
u_long unreadBytes()
{
    u_long waiting = 0;
    ioctlsocket(g_discoverySocket.Socket(), FIONREAD, &waiting);
    return waiting;
}

class NetworkDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkWaits &waits = networkWaits();
        waits.configLimit = 3000;
        waits.configStep = 100;
        waits.restartLimit = 1500; // the restart leaves after the real one second
        waits.restartStep = 100;
        waits.rescanPassLimit = 600;
        waits.rescanPassStep = 100;
        workerTestSeams() = WorkerTestSeams{};
    }
    void TearDown() override
    {
        // A rescan that outlives its dialog ends before the next test.
        EXPECT_TRUE(waitUntil([] { return !RescanRunning(); }, 20000));
    }
};

// ---- Quiet: replies handed over by the test ----------------------------------

using Quiet = NetworkDialogs;

TEST_F(Quiet, RepliesBecomeEntriesAndTableRows)
{
    g_dhcpTimeout[1] = "kept";
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        EXPECT_EQ(statusLine(dialog), "* No Printer Found! ");
        EXPECT_EQ(textColourOf(dialog, GetDlgItem(dialog, IDC_NET_STATUS)), RGB(255, 0, 0));
        EXPECT_NE(textColourOf(dialog, GetDlgItem(dialog, IDOK)), RGB(255, 0, 0));
        EXPECT_EQ(g_printerIndex, 0);

        port.HandOverReply("MAC:001122AABBCC;DHCP:0;DTIMEOUT:30;IP:192.168.1.50;SUBNETWORK:255.255.255.0;"
                           "GATEWAY:192.168.1.1;PRNPORT:9100;");
        ASSERT_TRUE(waitForEntries(dialog, 1));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO), std::vector<std::string>{"192.168.1.50"});
        EXPECT_EQ(comboEntries(dialog, IDC_PRNPORT_COMBO), std::vector<std::string>{"9100"});
        EXPECT_EQ(comboSelection(dialog, IDC_IP_COMBO), 0);
        EXPECT_EQ(comboSelection(dialog, IDC_PRNPORT_COMBO), 0);
        EXPECT_EQ(statusLine(dialog), " ");
        EXPECT_EQ(g_subnet[0], "255.255.255.0");
        EXPECT_EQ(g_gateway[0], "192.168.1.1");
        EXPECT_EQ(g_dhcp[0], "0");
        EXPECT_EQ(g_dhcpTimeout[0], "30");
        EXPECT_EQ(g_mac[0], "001122AABBCC");
        EXPECT_EQ(g_printerIndex, 0);

        // A second printer, without "DTIMEOUT:": entry 1, row 1, and its
        // time-out row left as it was.
        port.HandOverReply("MAC:0011223344AA;DHCP:1;IP:192.168.1.51;SUBNETWORK:255.255.0.0;"
                           "GATEWAY:192.168.1.2;PRNPORT:9101;");
        ASSERT_TRUE(waitForEntries(dialog, 2));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO)[1], "192.168.1.51");
        EXPECT_EQ(comboEntries(dialog, IDC_PRNPORT_COMBO)[1], "9101");
        EXPECT_EQ(comboSelection(dialog, IDC_IP_COMBO), 0) << "entry 0 stays selected";
        EXPECT_EQ(g_subnet[1], "255.255.0.0");
        EXPECT_EQ(g_mac[1], "0011223344AA");
        EXPECT_EQ(g_dhcpTimeout[1], "kept");
        EXPECT_EQ(g_printerIndex, 1);

        // The same reply twice: two equal entries.
        port.HandOverReply("MAC:001122AABBCC;DHCP:0;DTIMEOUT:30;IP:192.168.1.50;SUBNETWORK:255.255.255.0;"
                           "GATEWAY:192.168.1.1;PRNPORT:9100;");
        ASSERT_TRUE(waitForEntries(dialog, 3));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO)[2], "192.168.1.50");

        // No usable address: nothing at all, and the next printer gets the
        // next index in both lists and the tables.
        port.HandOverReply("MAC:0A0B0C0D0E0F;DHCP:0;SUBNETWORK:255.0.0.0;PRNPORT:9100;IP:10.0.0.5");
        port.HandOverReply("MAC:0A0B0C0D0E10;DHCP:0;IP:printer.local;SUBNETWORK:255.0.0.0;PRNPORT:9100;");
        port.HandOverReply("MAC:0A0B0C0D0E11;DHCP:0;IP:10.0.0.7\\share;SUBNETWORK:255.0.0.0;PRNPORT:9100;");
        // A leading zero reads as octal further down ("010" is 8): no address.
        port.HandOverReply(reply("0A0B0C0D0E12", "203.0.113.010"));
        port.HandOverReply(reply("0011223344BB", "192.168.1.52", "9102", "255.255.255.128"));
        ASSERT_TRUE(waitForEntries(dialog, 4));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO),
                  (std::vector<std::string>{"192.168.1.50", "192.168.1.51", "192.168.1.50", "192.168.1.52"}));
        EXPECT_EQ(comboEntries(dialog, IDC_PRNPORT_COMBO),
                  (std::vector<std::string>{"9100", "9101", "9100", "9102"}));
        EXPECT_EQ(g_subnet[3], "255.255.255.128");
        EXPECT_EQ(g_printerIndex, 3);
        postClick(dialog, IDCANCEL);
    });
}

TEST_F(Quiet, EntriesPastTheLastRowAndUnsendableSettings)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        for (int i = 0; i < 256; ++i)
            port.HandOverReply(reply("001122AABBCC",
                                     "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                                     "9100", "s" + std::to_string(i)));
        ASSERT_TRUE(waitForEntries(dialog, 256));
        EXPECT_EQ(g_printerIndex, 255);
        EXPECT_EQ(g_subnet[254], "s254");
        EXPECT_EQ(g_subnet[0], "s0") << "the 256th reply is stored nowhere";

        // Entry 255 has no row: the parameter dialog gets no MAC and refuses.
        const int configsBefore = simLogCount({"\"event\":\"config\""});
        selectEntry(dialog, IDC_IP_COMBO, 255);
        HWND parameters = openParameterDialog(dialog);
        ASSERT_TRUE(parameters);
        EXPECT_EQ(windowText(GetDlgItem(parameters, IDC_NEW_IP)), "10.0.1.5");
        EXPECT_EQ(windowText(GetDlgItem(parameters, IDC_NEW_MASK)), "");
        postClick(parameters, IDOK);
        EXPECT_EQ(answerBox(), failedText);

        // A value too long for a datagram: refused as well.
        selectEntry(dialog, IDC_IP_COMBO, 0);
        postClick(parameters, IDCANCEL);
        ASSERT_TRUE(waitUntilGone(parameters, 5000));
        parameters = openParameterDialog(dialog);
        ASSERT_TRUE(parameters);
        EXPECT_EQ(windowText(GetDlgItem(parameters, IDC_NEW_MASK)), "s0");
        typeSettings(parameters, std::string(74, '1').c_str(), "255.255.255.0", "10.0.0.1");
        postClick(parameters, IDOK);
        EXPECT_EQ(answerBox(), failedText);
        postClick(parameters, IDCANCEL);
        ASSERT_TRUE(waitUntilGone(parameters, 5000));

        Sleep(300);
        EXPECT_EQ(simLogCount({"\"event\":\"config\""}), configsBefore) << "nothing was sent";
        EXPECT_EQ(comboCount(dialog, IDC_IP_COMBO), 256) << "the lists stay";
        postClick(dialog, IDCANCEL);
    });
}

TEST_F(Quiet, OkNeedsBothEntriesAndThenCloses)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        postClick(dialog, IDOK);
        EXPECT_EQ(answerBox("Warning"), "Add Printer IP Address!!");

        port.HandOverReply("MAC:001122AABBCC;DHCP:0;IP:192.168.1.50;SUBNETWORK:255.255.255.0;");
        ASSERT_TRUE(waitForEntries(dialog, 1));
        EXPECT_EQ(comboCount(dialog, IDC_PRNPORT_COMBO), 0);
        postClick(dialog, IDOK);
        EXPECT_EQ(answerBox("Warning"), "Set Printer Port!!");

        // A typed text is no selected entry.
        port.HandOverReply(reply("001122AABBCC", "192.168.1.50"));
        ASSERT_TRUE(waitForEntries(dialog, 2));
        selectEntry(dialog, IDC_IP_COMBO, -1);
        setText(GetDlgItem(dialog, IDC_IP_COMBO), "192.168.1.99");
        postClick(dialog, IDOK);
        EXPECT_EQ(answerBox("Warning"), "Add Printer IP Address!!");
        postClick(dialog, IDC_NEW_IP_SETTINGS);
        EXPECT_EQ(answerBox("Warning"), "Add Printer IP Address!!");

        // Both selected: the port is asked of the monitor (which Wine lacks)
        // and the dialog closes without a word.
        selectEntry(dialog, IDC_IP_COMBO, 0);
        selectEntry(dialog, IDC_PRNPORT_COMBO, 0);
        postClick(dialog, IDOK);
        EXPECT_TRUE(waitUntilGone(dialog, 5000));
        EXPECT_FALSE(findDialog("Warning", {}, GetCurrentProcessId()));
    });
}

TEST_F(Quiet, SelfTestPageOnTheSelectedPrinter)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        port.HandOverReply(reply("001122AABBCC", "203.0.113.10"));
        port.HandOverReply(reply("0011223344AA", "203.0.113.11"));
        ASSERT_TRUE(waitForEntries(dialog, 2));
        sendClick(dialog, IDC_SELF_TEST_PAGE);
        ASSERT_TRUE(waitUntil([] { return simLogCount({"\"event\":\"print-close\""}) >= 1; }, 5000));
        const std::vector<std::string> printed = simLogLines({"\"event\":\"print-close\""});
        EXPECT_EQ(field(printed.back(), "bytes"), testPageHex) << "the 7 bytes, once";
        EXPECT_EQ(field(printed.back(), "printer"), "001122AABBCC");
        EXPECT_EQ(simLogCount({"\"event\":\"selftest\""}), 1);

        // The second printer refuses the connection: back at once, silently.
        selectEntry(dialog, IDC_IP_COMBO, 1);
        const DWORD start = GetTickCount();
        sendClick(dialog, IDC_SELF_TEST_PAGE);
        EXPECT_LT(GetTickCount() - start, 5000u);
        EXPECT_EQ(simLogCount({"\"event\":\"print-connect\""}), 1);
        EXPECT_FALSE(findDialog(AfxGetAppName(), {}, GetCurrentProcessId()));
        postClick(dialog, IDCANCEL);
    });
}

TEST_F(Quiet, PrinterStatusOpensTheLampsForTheSelectedPrinter)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        // Without a selected entry there is no printer to ask.
        postClick(dialog, IDC_PRINTER_STATUS);
        Sleep(300);
        EXPECT_FALSE(findDialog("Check Printer Status", {}, GetCurrentProcessId()));

        port.HandOverReply(reply("001122AABBCC", "203.0.113.10"));
        port.HandOverReply(reply("0011223344AA", "203.0.113.11"));
        ASSERT_TRUE(waitForEntries(dialog, 2));
        selectEntry(dialog, IDC_IP_COMBO, 1);
        postClick(dialog, IDC_PRINTER_STATUS);
        HWND lamps = waitForDialog("Check Printer Status", {}, GetCurrentProcessId(), 10000);
        ASSERT_TRUE(lamps);
        EXPECT_EQ(g_statusIp, "203.0.113.11");
        PostMessageA(lamps, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(waitUntilGone(lamps, 10000));
        postClick(dialog, IDCANCEL);
    });
}

TEST_F(Quiet, ClosingStopsTheWaitingWorker)
{
    HANDLE worker = nullptr;
    runPortDialog([&](HWND dialog, AddNewTCPIPPort &) {
        ASSERT_TRUE(waitUntil([] { return g_discoverySocket.Socket() != INVALID_SOCKET; }, 5000));
        ASSERT_TRUE(g_discoveryThread);
        DuplicateHandle(GetCurrentProcess(), g_discoveryThread->m_hThread, GetCurrentProcess(), &worker, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
        Sleep(200);
        EXPECT_EQ(WaitForSingleObject(worker, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "waits in its receive";
        postClick(dialog, IDCANCEL);
    });
    // The dialog object is gone: its worker has ended by itself, in time.
    ASSERT_TRUE(worker);
    EXPECT_EQ(WaitForSingleObject(worker, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeThread(worker, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(worker);
    EXPECT_EQ(g_discoveryThread, nullptr);
    EXPECT_EQ(g_discoverySocket.Socket(), INVALID_SOCKET);
    EXPECT_GE(simLogCount({"\"event\":\"probe\""}), 1) << "the worker sent its probe";
}

// Changes the settings of the selected printer through the parameter dialog
// and answers the success box; returns when the box was answered.
void changeSettings(HWND portDialog, const char *ip, const char *mask, const char *gateway,
                    DWORD *answeredAt = nullptr)
{
    HWND parameters = openParameterDialog(portDialog);
    ASSERT_TRUE(parameters);
    typeSettings(parameters, ip, mask, gateway);
    postClick(parameters, IDOK);
    HWND box = waitForBox(nullptr, 10000);
    ASSERT_TRUE(box);
    EXPECT_EQ(messageBoxText(box), changedText);
    if (answeredAt)
        *answeredAt = GetTickCount();
    answer(box, IDOK);
}

TEST_F(Quiet, RescanWithoutAnswersRunsFivePassesAndKeepsTheLists)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        port.HandOverReply(reply("00 11 22 33 44 AA", "203.0.113.11"));
        ASSERT_TRUE(waitForEntries(dialog, 1));
        const int probesBefore = simLogCount({"\"event\":\"probe\""});
        changeSettings(dialog, "203.0.113.31", "255.255.255.0", "203.0.113.1");
        HWND parameters = findDialog(parameterCaption, {}, GetCurrentProcessId());
        EXPECT_TRUE(waitUntilGone(parameters, 15000)) << "the rescan closes the dialog";
        EXPECT_EQ(simLogCount({"\"event\":\"probe\""}) - probesBefore, 5) << "five passes";
        EXPECT_EQ(g_replyCount, 0);
        EXPECT_EQ(g_printerIndex, 0);
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO), std::vector<std::string>{"203.0.113.11"});
        EXPECT_EQ(simLogCount({"\"event\":\"restart\"", "\"printer\":\"0011223344AA\""}), 1);
        postClick(dialog, IDCANCEL);
    });
}

TEST_F(Quiet, ReturnDuringTheRescanKeepsTheListsAndRefusesASecondChange)
{
    networkWaits().rescanPassLimit = 1500; // time enough to act while it runs
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        port.HandOverReply(reply("0011223344AA", "203.0.113.31"));
        ASSERT_TRUE(waitForEntries(dialog, 1));
        // Return before Set Parameters: no datagram at all.
        const int configsBefore = simLogCount({"\"event\":\"config\""});
        HWND parameters = openParameterDialog(dialog);
        ASSERT_TRUE(parameters);
        postClick(parameters, IDCANCEL);
        ASSERT_TRUE(waitUntilGone(parameters, 5000));
        Sleep(300);
        EXPECT_EQ(simLogCount({"\"event\":\"config\""}), configsBefore);

        changeSettings(dialog, "203.0.113.32", "255.255.255.0", "203.0.113.1");
        ASSERT_TRUE(waitUntil(RescanRunning, 10000)) << "the rescan runs";
        parameters = findDialog(parameterCaption, {}, GetCurrentProcessId());
        ASSERT_TRUE(parameters);
        postClick(parameters, IDCANCEL);
        ASSERT_TRUE(waitUntilGone(parameters, 5000));

        // Again while the first rescan still runs: refused, nothing sent.
        const int configsDuringRescan = simLogCount({"\"event\":\"config\""});
        parameters = openParameterDialog(dialog);
        ASSERT_TRUE(parameters);
        ASSERT_TRUE(RescanRunning());
        postClick(parameters, IDOK);
        EXPECT_EQ(answerBox(), failedText);
        EXPECT_EQ(simLogCount({"\"event\":\"config\""}), configsDuringRescan);

        // The first rescan ends without reaching its closed dialog or this
        // newer one, which stays open; the lists stay.
        EXPECT_TRUE(waitUntil([] { return !RescanRunning(); }, 20000));
        Sleep(500);
        EXPECT_TRUE(IsWindowVisible(parameters));
        EXPECT_EQ(g_rescanDone, 0);
        postClick(parameters, IDCANCEL);
        ASSERT_TRUE(waitUntilGone(parameters, 5000));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO), std::vector<std::string>{"203.0.113.31"});
        postClick(dialog, IDCANCEL);
    });
}

// Only a configuration result of 0 is a success: one still pending when the
// wait ends, or a failure, gives the failure box, no restart and no rescan.
TEST_F(Quiet, AConfigurationResultOtherThanSuccessGivesTheFailureBox)
{
    struct Row {
        const char *what;
        int result;
    };
    const Row rows[] = {{"pending until the wait ends", -1}, {"failed", 1}};
    for (const Row &row : rows) {
        // Each row on its own: a change is refused while a rescan runs.
        ASSERT_TRUE(waitUntil([] { return !RescanRunning(); }, 20000));
        workerTestSeams().forceConfigResult = true;
        workerTestSeams().configResult = row.result;
        runPortDialog([&](HWND dialog, AddNewTCPIPPort &port) {
            port.HandOverReply(reply("0011223344AA", "203.0.113.37"));
            ASSERT_TRUE(waitForEntries(dialog, 1));
            const int restartsBefore = simLogCount({"\"event\":\"restart\""});
            HWND parameters = openParameterDialog(dialog);
            ASSERT_TRUE(parameters);
            typeSettings(parameters, "203.0.113.38", "255.255.255.0", "203.0.113.1");
            postClick(parameters, IDOK);
            EXPECT_EQ(answerBox(nullptr, 15000), failedText) << row.what;
            Sleep(500);
            EXPECT_FALSE(findDialog(AfxGetAppName(), {}, GetCurrentProcessId()))
                << row.what << ": one box only";
            EXPECT_FALSE(RescanRunning()) << row.what;
            EXPECT_TRUE(IsWindowVisible(parameters)) << row.what << ": the dialog stays for another try";
            Sleep(1500);
            EXPECT_EQ(simLogCount({"\"event\":\"restart\""}), restartsBefore) << row.what << ": no restart";
            postClick(parameters, IDCANCEL);
            ASSERT_TRUE(waitUntilGone(parameters, 5000));
            postClick(dialog, IDCANCEL);
        });
    }
}

// A rescan whose dialog was closed must not report to a newer dialog that
// happens to live at the same address: the ticket's generation tells them
// apart.
TEST_F(Quiet, ARescanReportsNotToANewerDialogAtTheOldAddress)
{
    networkWaits().rescanPassLimit = 1500;
    alignas(PrinterParameterSettings) unsigned char place[sizeof(PrinterParameterSettings)];
    const auto runParameters = [&](const std::function<void(HWND)> &script) {
        auto *parameters = new (place) PrinterParameterSettings(nullptr, "203.0.113.39", "255.255.255.0",
                                                                "203.0.113.1", "0", "30", "0011223344AA");
        runScripted(
            "the parameter dialog", [&] { return parameters->DoModal(); },
            [] { return waitForDialog(parameterCaption, {}, GetCurrentProcessId()); }, script,
            closeParameterDialog);
        parameters->~PrinterParameterSettings();
    };
    runParameters([](HWND parameters) {
        typeSettings(parameters, "203.0.113.40", "255.255.255.0", "203.0.113.1");
        postClick(parameters, IDOK);
        EXPECT_EQ(answerBox(), changedText);
        ASSERT_TRUE(waitUntil(RescanRunning, 10000)) << "the rescan runs";
        postClick(parameters, IDCANCEL);
    });
    ASSERT_TRUE(RescanRunning()) << "the rescan outlived its dialog";
    runParameters([](HWND parameters) {
        EXPECT_TRUE(waitUntil([] { return !RescanRunning(); }, 20000));
        Sleep(500);
        EXPECT_TRUE(IsWindowVisible(parameters)) << "the newer dialog is not closed by the older rescan";
        EXPECT_EQ(g_rescanDone, 0);
        postClick(parameters, IDCANCEL);
    });
}

// Setup ends while a rescan goes on after its dialogs closed: the program
// ends the rescan before its global objects go.
TEST_F(Quiet, EndingTheProgramEndsARescanThatOutlivedItsDialog)
{
    networkWaits().rescanPassLimit = 5000; // five passes: 25 s
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        port.HandOverReply(reply("0011223344AA", "203.0.113.33"));
        ASSERT_TRUE(waitForEntries(dialog, 1));
        changeSettings(dialog, "203.0.113.34", "255.255.255.0", "203.0.113.1");
        ASSERT_TRUE(waitUntil(RescanRunning, 10000)) << "the rescan runs";
        HWND parameters = findDialog(parameterCaption, {}, GetCurrentProcessId());
        ASSERT_TRUE(parameters);
        postClick(parameters, IDCANCEL);
        ASSERT_TRUE(waitUntilGone(parameters, 5000));
        postClick(dialog, IDCANCEL);
    });
    ASSERT_TRUE(RescanRunning()) << "the rescan outlived its dialogs";
    const DWORD start = GetTickCount();
    EXPECT_TRUE(EndRescan(5000));
    EXPECT_FALSE(RescanRunning());
    std::printf("the rescan ended %lu ms after it was asked to\n",
                static_cast<unsigned long>(GetTickCount() - start));
}

// Run only as the child of ThreeAnswers.EndingTheProgramUnderARescan: a
// rescan runs after its dialog closed, its probe worker held for 8 s after
// the first reply when NRX_EXIT_ROW is "stalled", and the program ends
// through ExitAfterRescan with a bound of 3 s (beyond the probe worker's stop
// bound), its exit work giving 7, then as Setup's WinMain does.
using RescanAtExit = NetworkDialogs;

TEST_F(RescanAtExit, ChildEndsTheProgram)
{
    const char *row = getenv("NRX_EXIT_ROW");
    if (!row)
        GTEST_SKIP() << "runs as a child of ThreeAnswers.EndingTheProgramUnderARescan";
    networkWaits().rescanPassLimit = 20000; // the rescan still runs when the program ends
    workerTestSeams().forceConfigResult = true;
    workerTestSeams().configResult = 0;
    const bool stalled = std::strcmp(row, "stalled") == 0;
    if (stalled)
        workerTestSeams().delayAfterReceive = 8000;
    const int probesBefore = simLogCount({"\"event\":\"probe\""});
    PrinterParameterSettings parameters(nullptr, "203.0.113.10", "255.255.255.0", "203.0.113.1", "0", "30",
                                        "0011223344EE");
    runScripted(
        "the parameter dialog", [&] { return parameters.DoModal(); },
        [] { return waitForDialog(parameterCaption, {}, GetCurrentProcessId()); },
        [](HWND window) {
            postClick(window, IDOK);
            EXPECT_EQ(answerBox(), changedText);
            ASSERT_TRUE(waitUntil(RescanRunning, 10000)) << "the rescan runs";
            postClick(window, IDCANCEL);
        },
        closeParameterDialog);
    ASSERT_FALSE(HasFailure());
    // The printers have answered the rescan's probe; a held worker now sleeps
    // after the first reply.
    ASSERT_TRUE(waitUntil([&] { return simLogCount({"\"event\":\"probe\""}) > probesBefore; }, 10000));
    if (!stalled) {
        ASSERT_TRUE(waitUntil([] { return g_replyCount == 3; }, 5000));
    }
    Sleep(500);
    if (stalled) {
        ASSERT_EQ(g_replyCount, 0) << "the probe worker is held after its first reply";
    }
    ASSERT_TRUE(RescanRunning()) << "the rescan outlived its dialog";
    ASSERT_TRUE(g_probeThread);
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_probeThread->m_hThread, GetCurrentProcess(),
                                &watchedProbeWorker, 0, FALSE, DUPLICATE_SAME_ACCESS));
    const int exitCode = ExitAfterRescan(3000, [] { return 7; });
    std::fflush(nullptr);
    std::exit(exitCode);
}

// ---- Discovery: the worker's own replies -------------------------------------

using Discovery = NetworkDialogs;

TEST_F(Discovery, RepliesInArrivalOrderThenAChangeAndARescanOfTwelve)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &) {
        const std::vector<std::string> expected = {
            "203.0.113.10", "203.0.113.11", "203.0.113.10", "203.0.113.13", "203.0.113.16",
            "203.0.113.17", "203.0.113.18", "203.0.113.19", "203.0.113.20", "203.0.113.21"};
        ASSERT_TRUE(waitForEntries(dialog, static_cast<int>(expected.size())));
        Sleep(500);
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO), expected);
        EXPECT_EQ(comboEntries(dialog, IDC_PRNPORT_COMBO), std::vector<std::string>(expected.size(), "9100"));
        EXPECT_EQ(comboSelection(dialog, IDC_IP_COMBO), 0);
        EXPECT_EQ(statusLine(dialog), " ");
        EXPECT_EQ(g_mac[0], "00 11 22 AA BB CC");
        EXPECT_EQ(g_dhcp[0], "0");
        EXPECT_EQ(g_dhcpTimeout[0], "30");
        EXPECT_EQ(g_subnet[0], "255.255.255.0");
        EXPECT_EQ(g_gateway[0], "203.0.113.1");
        EXPECT_EQ(g_mac[3], "0011223344B0") << "the printer after two unusable replies has row 3";
        EXPECT_EQ(g_printerIndex, 9);

        // The user picks entry 1, the other list follows.
        selectEntry(dialog, IDC_IP_COMBO, 1);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_IP_COMBO, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_IP_COMBO)));
        EXPECT_EQ(comboSelection(dialog, IDC_PRNPORT_COMBO), 1);
        selectEntry(dialog, IDC_IP_COMBO, 0);

        DWORD answeredAt = 0;
        changeSettings(dialog, "192.168.1.60", "255.255.255.0", "192.168.1.1", &answeredAt);
        ASSERT_TRUE(waitUntil([] { return simLogCount({"\"event\":\"restart\""}) >= 1; }, 10000));
        const DWORD restartSeenAfter = GetTickCount() - answeredAt;
        EXPECT_GE(restartSeenAfter, 900u);
        EXPECT_LE(restartSeenAfter, 2500u);

        const std::vector<std::string> configs = simLogLines({"\"event\":\"config\""});
        ASSERT_EQ(configs.size(), 4u);
        const char *params[] = {"D", "I", "S", "W"};
        const char *values[] = {"0", "192.168.1.60", "255.255.255.0", "192.168.1.1"};
        const std::size_t sizes[] = {27, 38, 39, 37};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(field(configs[i], "printer"), "001122AABBCC");
            EXPECT_EQ(field(configs[i], "param"), params[i]);
            EXPECT_EQ(field(configs[i], "value"), values[i]);
            EXPECT_EQ(field(configs[i], "bytes").size(), 2 * sizes[i]) << params[i];
        }
        const std::vector<std::string> restarts = simLogLines({"\"event\":\"restart\""});
        EXPECT_EQ(field(restarts[0], "printer"), "001122AABBCC");
        EXPECT_EQ(field(restarts[0], "bytes").size(), 30u);
        EXPECT_EQ(field(restarts[0], "ip"), "192.168.1.60");

        // The rescan hears twelve datagrams in its first pass, keeps ten, and
        // the lists are rebuilt from them.
        EXPECT_TRUE(waitUntilGone(findDialog(parameterCaption, {}, GetCurrentProcessId()), 15000));
        EXPECT_EQ(g_replyCount, 12);
        EXPECT_EQ(simLogCount({"\"event\":\"probe\""}), 2) << "one discovery probe, one rescan pass";
        EXPECT_TRUE(waitUntil([&] { return comboCount(dialog, IDC_IP_COMBO) == 8; }, 5000));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO),
                  (std::vector<std::string>{"192.168.1.60", "203.0.113.11", "203.0.113.10", "203.0.113.13",
                                            "203.0.113.16", "203.0.113.17", "203.0.113.18", "203.0.113.19"}));
        EXPECT_EQ(g_gateway[0], "192.168.1.1");
        EXPECT_EQ(g_printerIndex, 7);
        postClick(dialog, IDCANCEL);
    });
}

// ---- Three answers ------------------------------------------------------------

using ThreeAnswers = NetworkDialogs;

TEST_F(ThreeAnswers, RescanEndsAfterOnePassAndRebuildsTheLists)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &) {
        ASSERT_TRUE(waitForEntries(dialog, 3));
        selectEntry(dialog, IDC_IP_COMBO, 1);
        changeSettings(dialog, "203.0.113.41", "255.255.255.0", "203.0.113.1");
        EXPECT_TRUE(waitUntilGone(findDialog(parameterCaption, {}, GetCurrentProcessId()), 15000));
        EXPECT_EQ(g_replyCount, 3);
        EXPECT_EQ(simLogCount({"\"event\":\"probe\""}), 2) << "one discovery probe, one rescan pass";
        EXPECT_TRUE(waitUntil([&] { return comboEntries(dialog, IDC_IP_COMBO).size() == 3; }, 5000));
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO),
                  (std::vector<std::string>{"203.0.113.10", "203.0.113.41", "203.0.113.12"}));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(g_storedReplies[i].Find("IP:"), -1) << i;
        EXPECT_EQ(g_storedReplies[3], "") << "nothing beyond the three";
        postClick(dialog, IDCANCEL);
    });
}

// The worker is held for 4 s after a datagram arrives while the dialog
// closes: its stop gives up after 2 s, the dialog object is freed and its
// memory reused. The late worker reaches only what it shares with the dialog,
// where its reply is dropped (a reply is posted only when it is queued), and
// ends by itself.
TEST_F(ThreeAnswers, AWorkerLateAfterItsStopReachesNoFreedDialog)
{
    workerTestSeams().delayAfterReceive = 4000;
    HANDLE worker = nullptr;
    std::shared_ptr<ReplyHandOver> handOver;
    auto *dialog = new AddNewTCPIPPort(nullptr);
    testApp.m_pMainWnd = dialog;
    runScripted(
        "the network port dialog", [&] { return dialog->DoModal(); },
        [] { return waitForDialog(portDialogCaption, {}, GetCurrentProcessId()); },
        [&](HWND window) {
            ASSERT_TRUE(waitUntil(
                [] { return g_discoverySocket.Socket() != INVALID_SOCKET && g_discoveryThread; }, 5000));
            DuplicateHandle(GetCurrentProcess(), g_discoveryThread->m_hThread, GetCurrentProcess(), &worker,
                            0, FALSE, DUPLICATE_SAME_ACCESS);
            handOver = dialog->SharedHandOver();
            // The printers have answered: the worker now sleeps after its
            // first datagram.
            ASSERT_TRUE(waitUntil([] { return simLogCount({"\"event\":\"probe\""}) >= 1; }, 5000));
            Sleep(300);
            postClick(window, IDCANCEL);
        },
        closeEverything);
    testApp.m_pMainWnd = nullptr;
    const DWORD deletedAt = GetTickCount();
    delete dialog;
    EXPECT_GE(GetTickCount() - deletedAt, 1500u) << "the stop waited for the sleeping worker in vain";
    // Whatever is allocated next may take the freed dialog's place.
    std::vector<void *> reused;
    for (int i = 0; i < 16; ++i) {
        reused.push_back(::operator new(sizeof(AddNewTCPIPPort)));
        std::memset(reused.back(), 0xA5, sizeof(AddNewTCPIPPort));
    }
    ASSERT_TRUE(worker);
    EXPECT_EQ(WaitForSingleObject(worker, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeThread(worker, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "ended by itself";
    CloseHandle(worker);
    workerTestSeams().delayAfterReceive = 0;
    for (void *block : reused)
        ::operator delete(block);
    EXPECT_EQ(g_discoverySocket.Socket(), INVALID_SOCKET);
    ASSERT_TRUE(handOver);
    EXPECT_EQ(handOver->Waiting(), 0u) << "the late reply was neither queued nor posted";
}

// 100,000 datagrams of 1000 bytes reach the worker while the dialog thread is
// held: the texts that cannot be a reply never wait, the others wait only up
// to the bound, and the dialog lists its printers as before once it is free.
TEST_F(ThreeAnswers, AFloodWhileTheDialogIsBusyStaysBounded)
{
    runPortDialog([](HWND dialog, AddNewTCPIPPort &port) {
        ASSERT_TRUE(waitForEntries(dialog, 3));
        Sleep(300);
        const std::vector<std::string> printers = comboEntries(dialog, IDC_IP_COMBO);
        ASSERT_EQ(printers.size(), 3u);
        sockaddr_in worker{};
        int length = sizeof worker;
        ASSERT_EQ(getsockname(g_discoverySocket.Socket(), reinterpret_cast<sockaddr *>(&worker), &length), 0);
        worker.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

        DialogThreadBlocker blocker(dialog);
        ASSERT_TRUE(blocker.Blocked());
        const double memoryBefore = committedMegabytes();
        const SOCKET flood = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(flood, INVALID_SOCKET);
        std::string junk(1000, 'x');
        std::string keyed = "IP:" + std::string(997, 'y');
        int sent = 0;
        auto send = [&](const std::string &text, int count) {
            for (int i = 0; i < count; ++i) {
                if (sendto(flood, text.data(), static_cast<int>(text.size()), 0,
                           reinterpret_cast<const sockaddr *>(&worker), sizeof worker) != SOCKET_ERROR)
                    ++sent;
                // Now and then let the worker read, so that the kernel does
                // not drop the flood before it reaches the program.
                if (i % 64 == 63)
                    waitUntil([] { return unreadBytes() < 64 * 1024; }, 1000);
            }
            EXPECT_TRUE(waitUntil([] { return unreadBytes() == 0; }, 20000)) << "the worker reads on";
        };
        send(junk, 99000);
        EXPECT_EQ(port.HandOverWaiting(), 0u) << "texts without \"IP:\" never wait";
        send(keyed, 1000);
        const std::size_t waiting = port.HandOverWaiting();
        const std::size_t highWater = port.HandOverHighWater();
        const double memoryAfter = committedMegabytes();
        closesocket(flood);
        std::printf("flood: %d datagrams sent, %zu waiting (high water %zu, bound %zu), committed private "
                    "memory %.1f MB "
                    "-> %.1f MB\n",
                    sent, waiting, highWater, ReplyHandOver::limit, memoryBefore, memoryAfter);
        EXPECT_EQ(waiting, ReplyHandOver::limit) << "the bound was reached and held";
        EXPECT_EQ(highWater, ReplyHandOver::limit);
        EXPECT_GT(memoryBefore, 0);
        EXPECT_LT(memoryAfter, memoryBefore + 16) << "the flood is not kept";

        blocker.Release();
        EXPECT_TRUE(waitUntil([&] { return port.HandOverWaiting() == 0; }, 10000));
        Sleep(300);
        EXPECT_EQ(comboEntries(dialog, IDC_IP_COMBO), printers) << "the printers stay listed";
        port.HandOverReply(reply("0011223344BB", "203.0.113.20"));
        EXPECT_TRUE(waitForEntries(dialog, 4)) << "a reply after the flood is listed";
        postClick(dialog, IDCANCEL);
    });
}

// Setup ends while a rescan runs after its dialog closed. When the rescan and
// its probe worker end within the bound, the program unwinds as usual (its
// global objects are destroyed, no worker running then). When the probe
// worker is held past the bound, the process ends with the exit work's code
// before any global object is destroyed. Each row runs this program's
// RescanAtExit child, since the program's end ends the process.
TEST_F(ThreeAnswers, EndingTheProgramUnderARescan)
{
    struct Row {
        const char *what;
        const char *mode;
        const char *marker; // what the child's global objects recorded; "" for none
    };
    const Row rows[] = {
        {"the rescan ends within the bound", "in-time", "workers ended"},
        {"the probe worker is held past the bound", "stalled", ""},
    };
    char program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    char folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string marker = std::string(folder) + "nrx-exit-marker.txt";
    for (const Row &row : rows) {
        DeleteFileA(marker.c_str());
        SetEnvironmentVariableA("NRX_EXIT_ROW", row.mode);
        SetEnvironmentVariableA("NRX_EXIT_MARKER", marker.c_str());
        std::string commandLine =
            std::string("\"") + program + "\" --gtest_filter=RescanAtExit.ChildEndsTheProgram";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &startup, &child);
        SetEnvironmentVariableA("NRX_EXIT_ROW", nullptr);
        SetEnvironmentVariableA("NRX_EXIT_MARKER", nullptr);
        ASSERT_TRUE(started) << row.what;
        // Guards against a hang only: the child's rescan alone would run 100 s.
        const DWORD startedAt = GetTickCount();
        const bool ended = WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0;
        std::printf("%s: the child ran %lu ms\n", row.mode,
                    static_cast<unsigned long>(GetTickCount() - startedAt));
        if (!ended)
            TerminateProcess(child.hProcess, 99);
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(child.hProcess, &exitCode);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        EXPECT_TRUE(ended) << row.what << ": the program ended";
        EXPECT_EQ(exitCode, 7u) << row.what << ": the exit work's code";
        std::ifstream written(marker);
        std::string recorded;
        std::getline(written, recorded);
        EXPECT_EQ(recorded, row.marker) << row.what;
    }
    DeleteFileA(marker.c_str());
}

} // namespace
