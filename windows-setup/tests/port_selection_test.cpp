// The port-selection dialog, run modally in this process while a test thread
// drives it like a user, against Wine's spooler; its plain rules; and the
// installation on a detected USB printer's COM port.
#include "CPortSelection.h"
#include "PortSelectionRules.h"
#include "SetupState.h"
#include "SpoolerTestSupport.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace windowdriver;

namespace {

constexpr const char *portDialogCaption = "Olvane NRX Series Printer Driver - Setup";
constexpr const char *portBoxCaption = "NRX Printer Driver - Setup";
constexpr const char *exitQuestion =
    "Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?";

// A global application object for the process, so that the class-library calls made here and by
// the dialog, such as AfxGetAppName for the boxes' caption, have an application to refer to.
class TestApp : public CWinApp {};
TestApp testApp;

// Tells the port-selection dialog apart from another window with the same caption by whether it
// holds the port list control.
bool isPortSelection(HWND window)
{
    return GetDlgItem(window, IDC_PORT_LIST) != nullptr;
}

// Searches only this process and applies no extra filter, so any dialog with that caption matches;
// callers treat a null result as no box having opened within the timeout.
HWND waitForBox(const std::string &caption, DWORD timeoutMs = windowTimeoutMs)
{
    return waitForDialog(caption, {}, GetCurrentProcessId(), timeoutMs);
}

// The text of a list entry (the wide call, whatever the list stores).
std::string entryText(HWND list, int index)
{
    // The length is asked with the wide message first, so the buffer fits whatever the list
    // stores; a bad index gives LB_ERR, which is negative, and then an empty text.
    const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return {};
    // One extra character for the terminator that LB_GETTEXT writes; the resize below drops it
    // again.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    // Each wide character is narrowed by plain truncation, which leaves ASCII port names and
    // descriptions unchanged.
    return std::string(text.begin(), text.end());
}

// A snapshot of the dialog as a user would see it, taken at one moment by readList, so a test can
// compare the states before and after an action.
struct ListState {
    std::vector<std::string> texts;
    std::vector<std::string> names; // item data of each entry
    int selected = -1;
    std::string currentPort;
    bool okEnabled = false;
    bool createPortVisible = false;
};

// Called from the script's thread while the dialog runs in the test's main thread; each message
// goes to the control's own thread, so the values reflect what the dialog holds at that moment.
ListState readList(HWND dialog)
{
    ListState state;
    HWND list = GetDlgItem(dialog, IDC_PORT_LIST);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        state.texts.push_back(entryText(list, i));
        // The item data is read as a pointer to a narrow string, which works because the dialog
        // runs in this process; a zero item data becomes "(none)", so a comparison fails visibly
        // instead of reading through a null pointer.
        const auto *name = reinterpret_cast<const char *>(SendMessageA(list, LB_GETITEMDATA, i, 0));
        state.names.push_back(name ? name : "(none)");
    }
    // LB_ERR, which is -1, when no entry is selected, as NothingSelectedIsNotSupported expects.
    state.selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    state.currentPort = windowText(GetDlgItem(dialog, IDC_CURRENT_PORT));
    state.okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_PORT_OK));
    state.createPortVisible = IsWindowVisible(GetDlgItem(dialog, IDC_CREATE_PORT));
    return state;
}

// The spooler's ports as the dialog should list them.
std::vector<std::pair<std::string, std::string>> spoolerPorts()
{
    // The first call passes no buffer and only learns the needed size; its expected failure is not
    // checked.
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned);
    // If needed stays 0, the vector is empty, the second call fails and no ports are returned.
    std::vector<BYTE> buffer(needed);
    std::vector<std::pair<std::string, std::string>> ports;
    // Level 2 returns PORT_INFO_2A records, which carry both the name and the description that
    // make up each entry's text.
    if (!EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &returned))
        return ports;
    const auto *info = reinterpret_cast<const PORT_INFO_2A *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        ports.emplace_back(info[i].pPortName, info[i].pDescription ? info[i].pDescription : "");
    return ports;
}

// A port of the Local Port monitor for the duration of a test.
class LocalPort {
public:
    // The port is added through the monitor's "AddPort" command; added_ records success, so the
    // destructor deletes only a port this object created and never one that existed before.
    explicit LocalPort(const wchar_t *name) : name_(name) { added_ = xcv(L"AddPort"); }
    ~LocalPort()
    {
        if (added_)
            xcv(L"DeletePort");
    }
    bool added() const { return added_; }

private:
    // Opens the Local Port monitor through the ",XcvMonitor" printer name with administer access,
    // sends the command with the port name as its input, and closes the handle whatever the
    // result.
    bool xcv(const wchar_t *command) const
    {
        HANDLE monitor = nullptr;
        PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        if (!OpenPrinterA(const_cast<char *>(",XcvMonitor Local Port"), &monitor, &access))
            return false;
        DWORD needed = 0;
        DWORD status = 0;
        const BOOL done =
            XcvDataW(monitor, command, reinterpret_cast<BYTE *>(const_cast<wchar_t *>(name_.c_str())),
                     static_cast<DWORD>((name_.size() + 1) * sizeof(wchar_t)), nullptr, 0, &needed, &status);
        ClosePrinter(monitor);
        // Both must hold: XcvData can return success while the monitor reports its own failure in
        // status.
        return done && status == ERROR_SUCCESS;
    }
    std::wstring name_;
    bool added_ = false;
};

// Closes whatever a failing script left open: boxes first, then the dialog.
void forceClose(HWND dialog)
{
    // Retries for up to 20 seconds; each round answers any known box and posts Cancel, until the
    // dialog is destroyed or hidden.
    waitUntil(
        [&] {
            // The dialog's own boxes get Yes, so that the exit question ends the dialog;
            // class-library boxes and the monitor's box get OK. The comparison below is between
            // pointers, which matches here because the list holds the constant itself.
            for (const char *caption : {portBoxCaption, AfxGetAppName(), "Local Port"}) {
                if (HWND box = findDialog(caption, {}, GetCurrentProcessId()))
                    answer(box, caption == portBoxCaption ? IDYES : IDOK);
            }
            // Posted rather than sent: Cancel opens the exit question modally, and a sent message
            // would not return until that box is answered, which only this loop does.
            if (IsWindow(dialog) && IsWindowVisible(dialog))
                PostMessageA(dialog, WM_COMMAND, IDC_PORT_CANCEL, 0);
            return !IsWindow(dialog) || !IsWindowVisible(dialog);
        },
        20000);
}

// Runs `dialog` modally with `script` driving it from a test thread; returns
// DoModal's result.
INT_PTR runPortSelection(CPortSelection &dialog, const std::function<void(HWND)> &script)
{
    // Passes runScripted the modal call, a finder that waits for the dialog by caption and list
    // control, the script, and forceClose for a script that leaves the dialog open.
    return runScripted(
        "port selection", [&] { return dialog.DoModal(); },
        [] { return waitForDialog(portDialogCaption, isPortSelection, GetCurrentProcessId()); }, script,
        forceClose);
}

// For tests that need neither a scripted port list nor enumeration failures: a plain dialog with
// no parent.
INT_PTR runPortSelection(const std::function<void(HWND)> &script)
{
    CPortSelection dialog(nullptr);
    return runPortSelection(dialog, script);
}

// Cancel, then Yes to the exit question.
void leaveWithYes(HWND dialog)
{
    // Posted, so the exit question can open without blocking this thread; if no box opens within 5
    // seconds, the dialog is still waited for.
    postClick(dialog, IDC_PORT_CANCEL);
    if (HWND box = waitForBox(portBoxCaption, 5000))
        answer(box, IDYES);
    waitUntilGone(dialog, 5000);
}

// Clicks `button` and returns the text of the class-library box it opens
// (empty when none opens within a second), answering it.
std::string boxAfterClick(HWND dialog, int button)
{
    postClick(dialog, button);
    // Only one second, so a click that opens no box soon yields an empty text, which tests compare
    // as "no box".
    HWND box = waitForBox(AfxGetAppName(), 1000);
    if (!box)
        return {};
    const std::string text = messageBoxText(box);
    // The box is answered and waited for, so the next click finds the dialog active again.
    answer(box, IDOK);
    waitUntilGone(box);
    return text;
}

// Selects entry `index` the way a click does (the list notifies its dialog).
void selectEntry(HWND dialog, int index)
{
    HWND list = GetDlgItem(dialog, IDC_PORT_LIST);
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a click would produce is sent
    // by hand; an index of -1 clears the selection instead.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PORT_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// Matches the bare names from the item data, not the entry texts; returns -1 when absent, which
// selectEntry then turns into no selection.
int indexOfPort(const ListState &state, const std::string &name)
{
    for (size_t i = 0; i < state.names.size(); ++i) {
        if (state.names[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

// The description always goes in parentheses, even when empty; the preselection match is exact, so
// case, colon and trailing blanks all count.
TEST(PortSelectionRules, EntryTextAndPreselection)
{
    EXPECT_EQ(portEntryText("LPT1:", "Local Port"), "LPT1: (Local Port)");
    EXPECT_EQ(portEntryText("203.0.113.7", ""), "203.0.113.7 ()");
    EXPECT_TRUE(isPreselectedPort("LPT1:"));
    for (const char *other : {"lpt1:", "LPT1", "LPT2:", "LPT1: ", ""})
        EXPECT_FALSE(isPreselectedPort(other)) << other;
}

// As the rows show, a COM type accepts only entries that start with uppercase "COM", the type
// itself is compared case-sensitively ("tcpip" refuses), and an empty type accepts COM3 but not
// FILE.
TEST(PortSelectionRules, InstallSupport)
{
    struct Row {
        const char *entry;
        const char *portType;
        bool supported;
    };
    const Row rows[] = {
        {"COM1: (Local Port)", "COM", true},   {"LPT1: (Local Port)", "COM", false},
        {"com1: (Local Port)", "COM", false},  {"LPT1: (Local Port)", "LPT", true},
        {"LPT1: (Local Port)", "TCPIP", true}, {"COM2: (Local Port)", "UTP", true},
        {"FILE: (Local Port)", "UTP", true},   {"FILE: (Local Port)", "tcpip", false},
        {"FILE: (Local Port)", "", false},     {"COM3: (Local Port)", "", true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(installSupported(row.entry, row.portType), row.supported)
            << row.entry << " / " << row.portType;
}

// An empty result stands for the "Port not supported" box; for the address types only a name with
// exactly four dotted parts qualifies, whether or not a blank comes before the parenthesis.
TEST(PortSelectionRules, PortToConfigure)
{
    struct Row {
        const char *entry;
        const char *name;
        const char *portType;
        const char *configured; // empty: "Port not supported"
    };
    const Row rows[] = {
        {"COM1: (Local Port)", "COM1:", "COM", "COM1:"},
        {"LPT1: (Local Port)", "LPT1:", "COM", ""},
        {"203.0.113.7 (Standard TCP/IP Port)", "203.0.113.7", "COM", ""},
        {"LPT1: (Local Port)", "LPT1:", "LPT", ""},
        {"COM1: (Local Port)", "COM1:", "LPT", ""},
        {"203.0.113.7 (Standard TCP/IP Port)", "203.0.113.7", "LPT", "203.0.113.7"},
        {"203.0.113.7 (Local Port)", "203.0.113.7", "TCPIP", "203.0.113.7"},
        {"203.0.113.7(Local Port)", "203.0.113.7", "UTP", "203.0.113.7"},
        {"203.0.113 (Local Port)", "203.0.113", "TCPIP", ""},
        {"203.0.113.7.1 (Local Port)", "203.0.113.7.1", "TCPIP", ""},
        // Only the part in front of the description counts.
        {"IP_203 (Port 1.2.3.4)", "IP_203", "TCPIP", ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(portToConfigure(row.entry, row.name, row.portType), row.configured)
            << row.entry << " / " << row.portType;
}

// The spooler's ports in the spooler's order, each with its bare name, and
// "LPT1:" selected and shown; "Create Port" only for TCP/IP.
TEST(PortSelection, ListsTheSpoolerPortsAndPreselectsLpt1)
{
    // The expected list is read from the spooler itself, so the test holds for whatever ports it
    // has; at least two make the order check meaningful.
    const auto ports = spoolerPorts();
    ASSERT_GE(ports.size(), 2u);
    struct Row {
        const char *portType;
        bool createPort;
    };
    // Create Port shows for TCPIP in either case, unlike installSupported, where the case of the
    // type matters.
    const Row rows[] = {{"COM", false}, {"TCPIP", true}, {"tcpip", true}, {"LPT", false}, {"UTP", false}};
    for (const Row &row : rows) {
        // The dialog reads g_portType and writes g_selectedPort; each row resets both so that no
        // earlier row leaks into it.
        g_portType = row.portType;
        g_selectedPort = "";
        ListState state;
        const INT_PTR result = runPortSelection([&](HWND dialog) {
            // The state is read before leaving, because once the dialog ends its controls are
            // gone.
            state = readList(dialog);
            leaveWithYes(dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(state.texts.size(), ports.size()) << row.portType;
        for (size_t i = 0; i < ports.size(); ++i) {
            EXPECT_EQ(state.texts[i], ports[i].first + " (" + ports[i].second + ")") << i;
            EXPECT_EQ(state.names[i], ports[i].first) << i;
        }
        const int lpt1 = indexOfPort(state, "LPT1:");
        ASSERT_GE(lpt1, 0);
        EXPECT_EQ(state.selected, lpt1);
        EXPECT_EQ(state.currentPort, state.texts[static_cast<size_t>(lpt1)]);
        // The preselection alone sets g_selectedPort, with no click.
        EXPECT_EQ(g_selectedPort, "LPT1:");
        EXPECT_TRUE(state.okEnabled);
        EXPECT_EQ(state.createPortVisible, row.createPort) << row.portType;
    }
}

TEST(PortSelection, ClickedEntryBecomesTheCurrentPort)
{
    g_portType = "COM";
    ListState after;
    runPortSelection([&](HWND dialog) {
        const int com2 = indexOfPort(readList(dialog), "COM2:");
        // A missing COM2: is recorded without stopping the script, so it still reaches
        // leaveWithYes and the dialog ends.
        if (com2 < 0)
            ADD_FAILURE() << "no COM2:";
        selectEntry(dialog, com2);
        after = readList(dialog);
        leaveWithYes(dialog);
    });
    ASSERT_GE(after.selected, 0);
    EXPECT_EQ(after.currentPort, "COM2: (Local Port)");
    EXPECT_EQ(g_selectedPort, "COM2:");
}

// Escape is swallowed; Cancel and the close box ask, No keeps the dialog.
TEST(PortSelection, LeavingAsksTheExitQuestion)
{
    g_portType = "LPT";
    bool questionAfterEscape = true;
    std::string text;
    HICON icon = nullptr;
    bool keptAfterNo = false;
    const INT_PTR result = runPortSelection([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_PORT_LIST);
        // Escape arrives as a posted key press and release on the list; waitForPostedMessages lets
        // both be handled before the box is looked for, so finding no box means Escape was
        // swallowed.
        PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(list, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        waitForPostedMessages(list);
        questionAfterEscape = findDialog(portBoxCaption, {}, GetCurrentProcessId()) != nullptr;

        // The same command that the title bar's close button sends.
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        HWND box = waitForBox(portBoxCaption);
        // Without a box the script returns early; forceClose then ends the dialog, and the checks
        // on the text fail.
        if (!box)
            return;
        text = messageBoxText(box);
        icon = messageBoxIcon(box);
        answer(box, IDNO);
        waitUntilGone(box);
        // Read only after the box is gone, so a dialog that had ended on No would show as hidden.
        keptAfterNo = IsWindowVisible(dialog) != FALSE;
        leaveWithYes(dialog);
    });
    EXPECT_FALSE(questionAfterEscape);
    EXPECT_EQ(text, exitQuestion);
    EXPECT_EQ(icon, LoadIconA(nullptr, IDI_QUESTION));
    EXPECT_TRUE(keptAfterNo);
    EXPECT_EQ(result, IDCANCEL);
}

// OK at once installs on the preselected "LPT1:" behind the progress window,
// and the dialog ends with IDOK.
TEST(PortSelection, OkAtOnceInstallsOnLpt1)
{
    g_portType = "LPT";
    g_selectedPort = "";
    g_printerName = "NRX port selection test printer";
    g_is64 = 1;
    // The printer is removed first, so one left over from an earlier run cannot change the
    // installation.
    spoolertest::removePrinter(g_printerName.str());
    TextRecorder texts;
    bool hidden = false;
    spoolertest::WinePortSelection dialog;
    const INT_PTR result = runPortSelection(dialog, [&](HWND dialog) {
        postClick(dialog, IDC_PORT_OK);
        // Success here means the dialog went away within the timeout after OK.
        hidden = waitUntilGone(dialog);
    });
    EXPECT_TRUE(hidden);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(g_selectedPort, "LPT1:");
    EXPECT_EQ(texts.textsOf(IDC_PROGRESS_MESSAGE),
              std::vector<std::string>{"Installing.......\n\nPlease wait"});
}

TEST(PortSelection, OkRefusesAPortTheTypeDoesNotSupport)
{
    g_portType = "COM";
    std::string refusal;
    bool stillOpen = false;
    runPortSelection([&](HWND dialog) {
        // Under a COM type, the preselected LPT1: is refused, and the dialog must stay open.
        refusal = boxAfterClick(dialog, IDC_PORT_OK); // on LPT1:
        stillOpen = IsWindowVisible(dialog) != FALSE;
        leaveWithYes(dialog);
    });
    EXPECT_EQ(refusal, "Port not supported");
    EXPECT_TRUE(stillOpen);
}

TEST(PortSelection, ConfigurePortByPortType)
{
    // The address port exists for the whole test and is deleted when ipPort goes out of scope; the
    // assertion stops the test if the monitor refused it.
    LocalPort ipPort(L"203.0.113.7");
    ASSERT_TRUE(ipPort.added());
    struct Row {
        const char *portType;
        const char *port;
        const char *box;    // our box, empty for none
        bool monitorDialog; // the port monitor's own dialog opens
    };
    const Row rows[] = {
        {"COM", "COM1:", "", false},
        {"COM", "LPT1:", "Port not supported", false},
        {"LPT", "LPT1:", "Port not supported", false},
        {"TCPIP", "COM1:", "Port not supported", false},
        {"LPT", "203.0.113.7", nullptr, true},
    };
    for (const Row &row : rows) {
        g_portType = row.portType;
        std::string box;
        bool monitorDialog = false;
        runPortSelection([&](HWND dialog) {
            selectEntry(dialog, indexOfPort(readList(dialog), row.port));
            postClick(dialog, IDC_CONFIGURE_PORT);
            // Wine's Local Port monitor has nothing to configure for a
            // port named by an address and says so in its own box.
            if (row.monitorDialog) {
                HWND monitor = waitForBox("Local Port");
                monitorDialog = monitor != nullptr;
                if (monitor)
                    answer(monitor, IDOK);
            }
            // Waits 1.5 seconds; in the first row no box opens, which leaves box empty, as that
            // row expects.
            if (HWND ours = waitForBox(AfxGetAppName(), 1500)) {
                box = messageBoxText(ours);
                answer(ours, IDOK);
                waitUntilGone(ours);
            }
            leaveWithYes(dialog);
        });
        // The address row has a null box, so its text is not checked: only the monitor's own box
        // is.
        if (row.box) {
            EXPECT_EQ(box, row.box) << row.portType << " " << row.port;
        }
        EXPECT_EQ(monitorDialog, row.monitorDialog) << row.portType << " " << row.port;
    }
}

// A port list of the test's own making, and enumeration failures on chosen
// calls.
class ScriptedPorts : public CPortSelection {
public:
    // While empty, the base class's spooler enumeration is used, so a test can make calls fail and
    // still keep the real ports.
    std::vector<std::pair<std::string, std::string>> ports;
    int failingCall = 0; // 1-based; 0: none fails
    // Every call is counted, size queries included, which is why failingCall 3 hits the refill
    // after the first fill's two calls.
    int calls = 0;
    // Stands for the network port dialog: what it would create.
    std::function<void()> networkPortDialog;

protected:
    BOOL EnumeratePorts(BYTE *buffer, DWORD size, DWORD *needed, DWORD *returned) override
    {
        // The failing call reports RPC_S_SERVER_UNAVAILABLE as its last error, and it still counts
        // toward calls.
        if (++calls == failingCall) {
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return FALSE;
        }
        if (ports.empty())
            return CPortSelection::EnumeratePorts(buffer, size, needed, returned);
        // The layout follows the spooler's: records first, then each name and description with
        // terminators; for "COM1:"/"Local Port", 5+10+2 gives 17 bytes of text after the record.
        DWORD bytes = static_cast<DWORD>(ports.size() * sizeof(PORT_INFO_2A));
        for (const auto &port : ports)
            bytes += static_cast<DWORD>(port.first.size() + port.second.size() + 2);
        *needed = bytes;
        *returned = 0;
        // A buffer that is too small gets ERROR_INSUFFICIENT_BUFFER with needed filled in: the
        // same two-call pattern that spoolerPorts follows.
        if (size < bytes) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto *records = reinterpret_cast<PORT_INFO_2A *>(buffer);
        // The strings are packed right after the record array, so every pointer stays inside the
        // caller's buffer.
        char *text = reinterpret_cast<char *>(records + ports.size());
        for (size_t i = 0; i < ports.size(); ++i) {
            records[i] = PORT_INFO_2A{};
            records[i].pPortName = text;
            text = std::copy(ports[i].first.begin(), ports[i].first.end(), text);
            *text++ = '\0';
            records[i].pDescription = text;
            text = std::copy(ports[i].second.begin(), ports[i].second.end(), text);
            *text++ = '\0';
        }
        *returned = static_cast<DWORD>(ports.size());
        return TRUE;
    }
    // Stands in for the network port dialog, so Create Port runs the test's action and the refill
    // then sees its result.
    void RunNetworkPortDialog() override
    {
        if (networkPortDialog)
            networkPortDialog();
    }
};

// Without an "LPT1:" nothing is selected: OK and Configure Port refuse
// rather than read an entry that is not there.
TEST(PortSelection, NothingSelectedIsNotSupported)
{
    g_portType = "LPT";
    g_selectedPort = "";
    ScriptedPorts dialog;
    dialog.ports = {{"COM1:", "Local Port"}, {"FILE:", "Local Port"}};
    ListState state;
    std::string okBox;
    std::string configureBox;
    runPortSelection(dialog, [&](HWND window) {
        state = readList(window);
        okBox = boxAfterClick(window, IDC_PORT_OK);
        configureBox = boxAfterClick(window, IDC_CONFIGURE_PORT);
        leaveWithYes(window);
    });
    // With no LPT1: listed, nothing is selected and the current port is blank; OK and Configure
    // Port refuse with the same text, and g_selectedPort stays empty.
    EXPECT_EQ(state.texts, (std::vector<std::string>{"COM1: (Local Port)", "FILE: (Local Port)"}));
    EXPECT_EQ(state.selected, LB_ERR);
    EXPECT_EQ(state.currentPort, "");
    EXPECT_EQ(okBox, "Port not supported");
    EXPECT_EQ(configureBox, "Port not supported");
    EXPECT_EQ(g_selectedPort, "");
}

// Create Port refills the list: every port once, the new one too, and
// "LPT1:" selected again.
TEST(PortSelection, CreatePortRefillListsEachPortOnce)
{
    g_portType = "TCPIP";
    ScriptedPorts dialog;
    std::unique_ptr<LocalPort> created;
    // A real spooler port is created at the time of Create Port and deleted when created goes out
    // of scope at the end of the test.
    dialog.networkPortDialog = [&] { created = std::make_unique<LocalPort>(L"203.0.113.9"); };
    ListState before;
    ListState after;
    runPortSelection(dialog, [&](HWND window) {
        before = readList(window);
        // COM3: is selected first, so the refill has to replace it with LPT1:.
        selectEntry(window, indexOfPort(before, "COM3:"));
        // sendClick rather than postClick, with after read right after it, so the list is read
        // once the refill has happened.
        sendClick(window, IDC_CREATE_PORT);
        after = readList(window);
        leaveWithYes(window);
    });
    ASSERT_TRUE(created && created->added());
    const auto ports = spoolerPorts();
    ASSERT_EQ(ports.size(), before.names.size() + 1);
    ASSERT_EQ(after.names.size(), ports.size());
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(after.names[i], ports[i].first) << i;
    EXPECT_EQ(after.selected, indexOfPort(after, "LPT1:"));
    EXPECT_EQ(after.currentPort, "LPT1: (Local Port)");
    EXPECT_EQ(g_selectedPort, "LPT1:");
}

// Without an "LPT1:" a refill keeps the entry the user selected before, now
// at its new position.
TEST(PortSelection, RefillWithoutLpt1KeepsTheSelectedEntry)
{
    g_portType = "TCPIP";
    ScriptedPorts dialog;
    // No LPT1: here; the new port is inserted at the front, which moves COM2: from index 1 to
    // index 2.
    dialog.ports = {{"COM1:", "Local Port"}, {"COM2:", "Local Port"}, {"FILE:", "Local Port"}};
    dialog.networkPortDialog = [&] {
        dialog.ports.insert(dialog.ports.begin(), {"203.0.113.9", "Standard TCP/IP Port"});
    };
    ListState before;
    ListState after;
    runPortSelection(dialog, [&](HWND window) {
        before = readList(window);
        selectEntry(window, indexOfPort(before, "COM2:"));
        before = readList(window);
        sendClick(window, IDC_CREATE_PORT);
        after = readList(window);
        leaveWithYes(window);
    });
    EXPECT_EQ(before.selected, 1);
    EXPECT_EQ(after.names, (std::vector<std::string>{"203.0.113.9", "COM1:", "COM2:", "FILE:"}));
    EXPECT_EQ(after.selected, 2) << "COM2: stays selected";
    EXPECT_EQ(after.currentPort, "COM2: (Local Port)");
    EXPECT_EQ(g_selectedPort, "COM2:");
}

// Each failure has its own text: two blanks at the start, one after Create
// Port. Yes ends the dialog; No keeps it with the entries it holds.
TEST(PortSelection, EnumerationFailures)
{
    g_portType = "TCPIP";
    struct Shown {
        std::string text;
        HICON icon = nullptr;
        std::string question;
    };
    // The failure box is answered Cancel, then the exit question that follows gets the given
    // answer; if a box is missing, the fields stay empty.
    auto answerFailure = [](int answerToQuestion) {
        Shown shown;
        HWND box = waitForBox(portBoxCaption);
        if (!box)
            return shown;
        shown.text = messageBoxText(box);
        shown.icon = messageBoxIcon(box);
        answer(box, IDCANCEL);
        waitUntilGone(box);
        if (HWND question = waitForBox(portBoxCaption)) {
            shown.question = messageBoxText(question);
            answer(question, answerToQuestion);
            waitUntilGone(question);
        }
        return shown;
    };

    // At the start: the box comes before the dialog shows.
    Shown atStart;
    INT_PTR result = 0;
    {
        ScriptedPorts dialog;
        dialog.failingCall = 1;
        // The box opens before the dialog shows, so the wait for the dialog in runPortSelection
        // cannot be used; a plain thread answers while DoModal runs on this one.
        std::thread driver([&] { atStart = answerFailure(IDYES); });
        result = dialog.DoModal();
        driver.join();
    }
    EXPECT_EQ(atStart.text, "Unexpected error  occured while port enumeration.");
    EXPECT_EQ(atStart.icon, nullptr);
    EXPECT_EQ(atStart.question, exitQuestion);
    EXPECT_EQ(result, IDCANCEL);

    // After Create Port: the first fill took two calls.
    Shown afterCreate;
    ListState before;
    ListState after;
    ScriptedPorts dialog;
    // The first fill used calls 1 and 2 (size query, then data), so the refill's first call is the
    // one that fails.
    dialog.failingCall = 3;
    result = runPortSelection(dialog, [&](HWND window) {
        before = readList(window);
        postClick(window, IDC_CREATE_PORT);
        afterCreate = answerFailure(IDNO);
        after = readList(window);
        leaveWithYes(window);
    });
    EXPECT_EQ(afterCreate.text, "Unexpected error occured while port enumeration.");
    EXPECT_EQ(afterCreate.icon, nullptr);
    EXPECT_EQ(afterCreate.question, exitQuestion);
    // After No, the dialog keeps the entries it held before the failed refill.
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_FALSE(before.texts.empty());
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so argc 2 means exactly one
    // argument remains: the package folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: port_selection_test <package folder>\n");
        return 2;
    }
    // The driver package is staged once, before any test runs.
    spoolertest::stageDriverPackage(windowsPath(argv[1]));
    return RUN_ALL_TESTS();
}
