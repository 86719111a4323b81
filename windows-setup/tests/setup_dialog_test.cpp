// The main setup dialog, run modally in this process while a test thread
// drives it like a user. The port-selection dialog that OK opens for the
// non-USB port types is closed again at once; nothing is installed.
#include "CSetupDlg.h"
#include "SetupState.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <winspool.h>

#include <functional>
#include <thread>
#include <vector>

using namespace windowdriver;

namespace {

// Both the main dialog and the port-selection dialog carry this caption, so every lookup that uses
// it also passes a predicate that tells the two apart.
constexpr const char *setupCaption = "Olvane NRX Series Printer Driver - Setup";
// The exit question has a caption of its own, so a lookup with no predicate finds the question box
// and not the main dialog.
constexpr const char *exitQuestionCaption = "NRX Series Printer Driver - Setup";
constexpr const char *exitQuestion =
    "Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?";
// The five port radios, in the order the radio-handler test clicks them.
constexpr int radios[] = {IDC_RADIO_USB, IDC_RADIO_SERIAL, IDC_RADIO_TCPIP, IDC_RADIO_LPT, IDC_RADIO_UTP};

// A CWinApp object has to exist for the dialog to run; the tests use it for AfxGetAppName and to
// set m_pMainWnd.
class TestApp : public CWinApp {};
TestApp testApp;

// Only the main dialog has the USB radio, so this separates it from the port selection that shares
// its caption.
bool isMainDialog(HWND window)
{
    return GetDlgItem(window, IDC_RADIO_USB) != nullptr;
}

// Only the port-selection dialog has the port list.
bool isPortSelection(HWND window)
{
    return GetDlgItem(window, IDC_PORT_LIST) != nullptr;
}

// Looks only at windows of this process, so dialogs of other programs with the same caption are
// ignored.
HWND waitForMainDialog()
{
    return waitForDialog(setupCaption, isMainDialog, GetCurrentProcessId());
}

// Callers that must not stall pass a shorter timeout (cancelWithYes uses 5000 ms); the elevation
// test passes a longer one.
HWND exitQuestionBox(DWORD timeoutMs = windowTimeoutMs)
{
    return waitForDialog(exitQuestionCaption, {}, GetCurrentProcessId(), timeoutMs);
}

// Leaves the dialog the user's way: Cancel, then Yes to the exit question.
void cancelWithYes(HWND dialog)
{
    // Cancel is posted rather than sent because its handler runs the modal exit question. A sent
    // message would block this thread until the box closed, and then nothing would answer it.
    postClick(dialog, IDCANCEL);
    // If no question appears within 5 s, nothing is answered, and waitUntilGone is bounded by the
    // same limit.
    if (HWND box = exitQuestionBox(5000))
        answer(box, IDYES);
    waitUntilGone(dialog, 5000);
}

// After a failure: answers every box this test may have left open (each Yes
// to the exit question ends a dialog) until the main dialog is gone.
void forceClose(HWND dialog)
{
    // Cancel goes to the dialog as a command, not through the button, so it still reaches the
    // handler when a child dialog is in front.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    // Each poll answers whatever is open: Yes to the exit question, OK to the warning captioned
    // with the app name, Yes to the port-selection question, and close for the port selection
    // itself. It stops when the main dialog is destroyed or hidden, or after 20 s.
    waitUntil(
        [&] {
            if (HWND box = findDialog(exitQuestionCaption, {}, GetCurrentProcessId()))
                answer(box, IDYES);
            if (HWND box = findDialog(AfxGetAppName(), {}, GetCurrentProcessId()))
                answer(box, IDOK);
            if (HWND box = findDialog("NRX Printer Driver - Setup", {}, GetCurrentProcessId()))
                answer(box, IDYES);
            if (HWND ports = findDialog(setupCaption, isPortSelection, GetCurrentProcessId()))
                PostMessageA(ports, WM_CLOSE, 0, 0);
            return !IsWindow(dialog) || !IsWindowVisible(dialog);
        },
        20000);
}

// Runs the main dialog modally with `script` driving it from a test thread.
// Whatever the script leaves open is closed afterwards, so a failing test
// does not hang. Returns DoModal's result.
INT_PTR runSetupDialog(const std::function<void(HWND)> &script)
{
    // The dialog has no parent window; it becomes the app's main window only for this run, and the
    // pointer is cleared afterwards so nothing keeps pointing at the destroyed stack object.
    CSetupDlg dialog(nullptr);
    testApp.m_pMainWnd = &dialog;
    // DoModal runs on this thread. The finder gives the script the dialog's window, and forceClose
    // is the clean-up for whatever the script leaves open.
    const INT_PTR result = runScripted(
        "main dialog", [&] { return dialog.DoModal(); }, waitForMainDialog, script, forceClose);
    testApp.m_pMainWnd = nullptr;
    return result;
}

// Counts local printers and printer connections with the two-call pattern: the first call only
// reports the bytes needed, and the second fills a buffer of that size and returns the count.
int installedPrinters()
{
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &returned);
    // The string serves only as a byte buffer for the PRINTER_INFO_2 records.
    std::string buffer(needed, '\0');
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2,
                  reinterpret_cast<BYTE *>(buffer.data()), needed, &needed, &returned);
    return static_cast<int>(returned);
}

// A printer for the duration of a test, on a driver of its own whose files
// are plain data (Wine's spooler does not load them).
class TemporaryPrinter {
public:
    // Writes three 4-byte files into the temp folder, registers them as a version-3 driver, and
    // adds a printer on the FILE: port. error_ keeps the last error of whichever step ended the
    // constructor.
    TemporaryPrinter()
    {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        const std::string base = std::string(folder) + "nrx-test-driver";
        // The order of the suffixes matters: files_[0], [1] and [2] become the driver, data and
        // config paths below.
        for (const char *suffix : {".drv", ".ppd", "-ui.drv"}) {
            files_.push_back(base + suffix);
            HANDLE file = CreateFileA(files_.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(file, "data", 4, &written, nullptr);
            CloseHandle(file);
        }
        DRIVER_INFO_3A driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<char *>(driverName);
        driver.pDriverPath = files_[0].data();
        driver.pDataFile = files_[1].data();
        driver.pConfigFile = files_[2].data();
        // APD_COPY_NEW_FILES has the spooler copy the files into its driver folder. On failure,
        // printer_ stays null, so added() is false and the test prints error().
        if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE *>(&driver), APD_COPY_NEW_FILES)) {
            error_ = GetLastError();
            return;
        }
        PRINTER_INFO_2A info{};
        info.pPrinterName = const_cast<char *>("NRX test printer");
        info.pPortName = const_cast<char *>("FILE:");
        info.pDriverName = const_cast<char *>(driverName);
        info.pPrintProcessor = const_cast<char *>("WinPrint");
        info.pDatatype = const_cast<char *>("RAW");
        printer_ = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&info));
        // Read on success too, but error() is only reported when added() is false.
        error_ = GetLastError();
    }
    // Tears down in reverse: the printer first, through its still-open handle, so that the driver
    // is no longer in use, then the driver, then the temp files.
    ~TemporaryPrinter()
    {
        if (printer_) {
            DeletePrinter(printer_);
            ClosePrinter(printer_);
        }
        DeletePrinterDriverA(nullptr, nullptr, const_cast<char *>(driverName));
        for (const std::string &file : files_)
            DeleteFileA(file.c_str());
    }
    bool added() const { return printer_ != nullptr; }
    DWORD error() const { return error_; }

private:
    // One name ties together the driver's registration, the printer that uses it and its deletion.
    static constexpr const char *driverName = "NRX test driver";
    std::vector<std::string> files_;
    HANDLE printer_ = nullptr;
    DWORD error_ = 0;
};

// usbOnly and defaultTicked start opposite to what the first test expects, so a script that never
// ran shows up as failures.
struct OpeningState {
    bool usbOnly = false;
    std::string name;
    bool defaultTicked = true;
    bool defaultEnabled = false;
};

OpeningState readOpeningState()
{
    OpeningState state;
    runSetupDialog([&](HWND dialog) {
        // True only when USB is checked and each of the four other radios is clear.
        state.usbOnly = isChecked(dialog, IDC_RADIO_USB) && !isChecked(dialog, IDC_RADIO_SERIAL) &&
                        !isChecked(dialog, IDC_RADIO_TCPIP) && !isChecked(dialog, IDC_RADIO_LPT) &&
                        !isChecked(dialog, IDC_RADIO_UTP);
        state.name = windowText(GetDlgItem(dialog, IDC_PRINTER_NAME));
        state.defaultTicked = isChecked(dialog, IDC_DEFAULT_CHECK);
        state.defaultEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_DEFAULT_CHECK));
        // Leaves through the real exit question so the dialog ends normally and DoModal returns.
        cancelWithYes(dialog);
    });
    return state;
}

TEST(SetupDialog, OpensWithUsbAndTheDefaultNameAndNoPrinter)
{
    // The test relies on a fresh prefix with no printer; if one exists, the remaining checks would
    // mean nothing, so it stops here.
    ASSERT_EQ(installedPrinters(), 0) << "the fresh prefix has no printer";
    const OpeningState state = readOpeningState();
    EXPECT_TRUE(state.usbOnly);
    EXPECT_EQ(state.name, "Olvane Thermal Receipt Printer");
    EXPECT_FALSE(state.defaultTicked);
    EXPECT_FALSE(state.defaultEnabled) << "no printer installed: nothing to be default over";
    // The dialog's printer count must match the empty spooler.
    EXPECT_EQ(g_printerCount, 0);
}

TEST(SetupDialog, DefaultCheckBoxEnabledWithAPrinter)
{
    // The printer lives for the whole test, so both dialog runs below see one installed printer.
    TemporaryPrinter printer;
    ASSERT_TRUE(printer.added()) << "AddPrinter error " << printer.error();
    const OpeningState state = readOpeningState();
    EXPECT_FALSE(state.defaultTicked);
    EXPECT_TRUE(state.defaultEnabled);
    // One printer, the temporary one, is what the dialog counts.
    EXPECT_EQ(g_printerCount, 1);

    // Ticked at OK: the new printer is to become the default.
    g_setAsDefault = 0;
    // g_setAsDefault was zeroed just before this run, so a 1 afterwards can only come from this
    // OK.
    runSetupDialog([&](HWND dialog) {
        // Sent, not posted: each click is handled before the next line runs. OK is posted because
        // it opens the modal port selection, which would block a send.
        sendClick(dialog, IDC_DEFAULT_CHECK);
        sendClick(dialog, IDC_RADIO_TCPIP);
        postClick(dialog, IDOK);
        // If the port selection never appears, the script stops here and forceClose cleans up.
        if (HWND ports = waitForDialog(setupCaption, isPortSelection, GetCurrentProcessId()))
            PostMessageA(ports, WM_CLOSE, 0, 0);
        // Leaving the port selection asks first.
        if (HWND box = waitForDialog("NRX Printer Driver - Setup", {}, GetCurrentProcessId()))
            answer(box, IDYES);
    });
    EXPECT_EQ(g_setAsDefault, 1);
}

// The radios form one automatic group, so a real click would clear the others
// without any handler: tick all of them by hand and send only the
// notification, so that each handler has to clear the four others itself.
TEST(SetupDialog, EachRadioHandlerClearsTheOthers)
{
    // Each pass checks all five radios by hand, then delivers one click notification. For example,
    // with clicked = IDC_RADIO_LPT, USB, SERIAL, TCP/IP and UTP must all read unchecked
    // afterwards.
    runSetupDialog([&](HWND dialog) {
        for (int clicked : radios) {
            for (int radio : radios)
                SendDlgItemMessageA(dialog, radio, BM_SETCHECK, BST_CHECKED, 0);
            // The WM_COMMAND carries BN_CLICKED and the control's handle, as the button itself
            // would send, but BM_CLICK is avoided so the automatic group logic stays out of it.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(clicked, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, clicked)));
            for (int radio : radios)
                EXPECT_EQ(isChecked(dialog, radio), radio == clicked)
                    << "clicked " << clicked << ", radio " << radio;
        }
        cancelWithYes(dialog);
    });
}

// The model tab, the one list item (selected and focused, grid lines and
// full-row selection only) and the dialog's icons.
TEST(SetupDialog, OpensWithTabListAndIcons)
{
    // Captured outside the script and checked after DoModal returns, so the checks run on the
    // test's own thread.
    std::string tabText;
    int tabCount = 0;
    UINT itemState = 0;
    DWORD extendedStyle = 0;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    runSetupDialog([&](HWND dialog) {
        HWND tab = GetDlgItem(dialog, IDC_MODEL_TAB);
        tabCount = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
        // TCM_GETITEMA copies the text into a caller buffer; cchTextMax caps it at 64 bytes
        // including the terminator.
        char text[64] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        tabText = text;
        HWND list = GetDlgItem(dialog, IDC_MODEL_LIST);
        // The mask limits the result to the selected and focused bits of item 0, so other state
        // bits cannot spoil the exact comparison below.
        itemState = static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED | LVIS_FOCUSED));
        // Compared exactly, so any extra extended style also fails the test.
        extendedStyle = static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
        // WM_GETICON returns the handles set on the dialog; both are expected to be the app icon.
        bigIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
        smallIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
        cancelWithYes(dialog);
    });
    EXPECT_EQ(tabCount, 1);
    EXPECT_EQ(tabText, "Printer Model");
    EXPECT_EQ(itemState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(extendedStyle, static_cast<DWORD>(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
    // LoadIcon returns a shared handle, so loading the same resource again gives the handle the
    // dialog set, and the handles can be compared directly.
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(bigIcon, icon);
    EXPECT_EQ(smallIcon, icon);
}

// The self-elevation with a non-zero result (Wine's user never needs it):
// the exit question comes at once; No leaves the dialog set up and open, Yes
// ends it.
class ElevatingSetupDlg : public CSetupDlg {
public:
    explicit ElevatingSetupDlg(DWORD result) : result_(result) {}

protected:
    // The override replaces the elevation step and returns a fixed result; a non-zero value makes
    // the dialog ask the exit question during start-up.
    DWORD Elevate() override { return result_; }

private:
    DWORD result_;
};

TEST(SetupDialog, ElevationOffersToLeave)
{
    struct Row {
        DWORD elevation;
        int answer;
        INT_PTR result;
    };
    // Columns: Elevate's result, the answer to the question, and DoModal's expected result. After
    // No, the script leaves with Yes later, so every row ends in IDCANCEL.
    const Row rows[] = {
        {1, IDYES, IDCANCEL},
        {1, IDNO, IDCANCEL},
        {ERROR_ACCESS_DENIED, IDNO, IDCANCEL},
    };
    for (const Row &row : rows) {
        ElevatingSetupDlg dialog(row.elevation);
        testApp.m_pMainWnd = &dialog;
        std::string question;
        std::string nameAfterNo;
        // The driver thread starts before DoModal because DoModal blocks this thread until the
        // dialog ends. If no question comes within 10 s, it closes the dialog so DoModal returns
        // and join cannot hang.
        std::thread driver([&] {
            HWND box = exitQuestionBox(10000);
            if (!box) {
                if (HWND window = waitForMainDialog())
                    forceClose(window);
                return;
            }
            question = messageBoxText(box);
            answer(box, row.answer);
            // After No, the dialog should be fully set up; the printer name field shows that
            // initialisation ran past the question.
            if (row.answer == IDNO) {
                if (HWND window = waitForMainDialog()) {
                    nameAfterNo = windowText(GetDlgItem(window, IDC_PRINTER_NAME));
                    cancelWithYes(window);
                }
            }
        });
        const INT_PTR result = dialog.DoModal();
        // Joined before the captured strings are read and before the dialog object leaves scope at
        // the end of the pass.
        driver.join();
        testApp.m_pMainWnd = nullptr;
        EXPECT_EQ(question, exitQuestion) << row.elevation;
        EXPECT_EQ(result, row.result) << row.elevation;
        if (row.answer == IDNO) {
            EXPECT_EQ(nameAfterNo, "Olvane Thermal Receipt Printer") << row.elevation;
        }
    }
}

// Escape is swallowed before the dialog sees it: no exit question.
TEST(SetupDialog, EscapeDoesNothing)
{
    // Starts true so a script that never ran fails the check.
    bool questionAfterEscape = true;
    bool stillOpen = false;
    runSetupDialog([&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, IDC_PRINTER_NAME);
        // The key messages go to the edit control, as typed keys would. The key-up lParam sets the
        // previous-state and transition bits with a repeat count of 1.
        PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(edit, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        // Posted after the keys, so handled after them: once LPT is
        // selected, Escape has been handled.
        PostMessageA(GetDlgItem(dialog, IDC_RADIO_LPT), BM_CLICK, 0, 0);
        // Posted messages on one thread are handled in order, so LPT being checked proves both key
        // messages have been processed.
        waitUntil([&] { return isChecked(dialog, IDC_RADIO_LPT); });
        // An immediate check with no waiting: the question must not exist at this point.
        questionAfterEscape = findDialog(exitQuestionCaption, {}, GetCurrentProcessId()) != nullptr;
        stillOpen = IsWindowVisible(dialog);
        cancelWithYes(dialog);
    });
    EXPECT_FALSE(questionAfterEscape);
    EXPECT_TRUE(stillOpen);
}

// Cancel and the close box ask; No keeps the dialog, Yes ends it.
TEST(SetupDialog, LeavingAsksTheExitQuestion)
{
    // The two ways a user can leave: the Cancel button and the system close command.
    const std::function<void(HWND)> ways[] = {
        [](HWND dialog) { postClick(dialog, IDCANCEL); },
        [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    for (const auto &leave : ways) {
        std::string text;
        UINT noKeptDialog = 0;
        const INT_PTR result = runSetupDialog([&](HWND dialog) {
            leave(dialog);
            HWND box = exitQuestionBox();
            if (!box)
                return;
            text = messageBoxText(box);
            answer(box, IDNO);
            // The dialog's state is read only after the box is gone, so the result reflects the
            // dialog after No.
            waitUntilGone(box);
            noKeptDialog = IsWindowVisible(dialog) && IsWindowEnabled(dialog);
            // The same way of leaving again, this time answered Yes, which ends the dialog with
            // IDCANCEL.
            leave(dialog);
            if (HWND again = exitQuestionBox())
                answer(again, IDYES);
        });
        EXPECT_EQ(text, exitQuestion);
        EXPECT_TRUE(noKeptDialog);
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST(SetupDialog, EmptyNameIsRefused)
{
    std::string text;
    HICON icon = nullptr;
    bool stillOpen = false;
    // Preset to a non-empty value, so an empty name at the end comes from this run.
    g_printerName = "before";
    runSetupDialog([&](HWND dialog) {
        setText(GetDlgItem(dialog, IDC_PRINTER_NAME), "");
        postClick(dialog, IDOK);
        // The empty-name warning is captioned with the application's name, so it is found by that
        // caption.
        HWND box = waitForDialog(AfxGetAppName(), {}, GetCurrentProcessId());
        if (!box)
            return;
        text = messageBoxText(box);
        icon = messageBoxIcon(box);
        answer(box, IDOK);
        waitUntilGone(box);
        // Open means still visible with no port selection started: the refusal stopped OK before
        // the next step.
        stillOpen =
            IsWindowVisible(dialog) && !findDialog(setupCaption, isPortSelection, GetCurrentProcessId());
        cancelWithYes(dialog);
    });
    EXPECT_EQ(text, "Enter printer name");
    // LoadIcon with a null module returns the shared system icon, which the box is expected to
    // show.
    EXPECT_EQ(icon, LoadIconA(nullptr, IDI_EXCLAMATION));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(g_printerName.IsEmpty());
}

// OK with a port type other than USB records the choices and opens the
// port-selection dialog; when that closes, the main dialog ends with IDOK.
TEST(SetupDialog, PortTypeChoiceOpensPortSelection)
{
    struct Row {
        // Row 5 unchecks USB so no radio is on. g_portType was already "LPT" beforehand and must
        // still be "LPT" afterwards.
        int radio; // 0: no radio selected at all
        const char *portTypeBefore;
        const char *portType;
        const char *name;
    };
    const Row rows[] = {
        {IDC_RADIO_SERIAL, "", "COM", "Olvane Thermal Receipt Printer"},
        {IDC_RADIO_TCPIP, "", "TCPIP", "Kitchen printer"},
        {IDC_RADIO_LPT, "", "LPT", "Olvane Thermal Receipt Printer"},
        {IDC_RADIO_UTP, "", "UTP", "Olvane Thermal Receipt Printer"},
        {0, "LPT", "LPT", "Olvane Thermal Receipt Printer"},
    };
    for (const Row &row : rows) {
        // g_usbChosen and g_is64 start at the opposite of their expected values, so each check
        // proves the dialog wrote them.
        g_portType = row.portTypeBefore;
        g_usbChosen = 1;
        g_is64 = 0;
        bool portSelectionOpened = false;
        bool mainDisabledMeanwhile = false;
        const INT_PTR result = runSetupDialog([&](HWND dialog) {
            if (row.radio != 0)
                sendClick(dialog, row.radio);
            else
                SendMessageA(GetDlgItem(dialog, IDC_RADIO_USB), BM_SETCHECK, BST_UNCHECKED, 0);
            setText(GetDlgItem(dialog, IDC_PRINTER_NAME), row.name);
            // Posted because OK runs the port selection modally; a send would block this thread.
            postClick(dialog, IDOK);
            HWND ports = waitForDialog(setupCaption, isPortSelection, GetCurrentProcessId());
            portSelectionOpened = ports != nullptr;
            if (!ports)
                return;
            // While the modal port selection is up, its owner, the main dialog, is expected to be
            // disabled.
            mainDisabledMeanwhile = !IsWindowEnabled(dialog);
            PostMessageA(ports, WM_CLOSE, 0, 0);
            // A port-selection dialog may ask before it lets go.
            if (HWND box = waitForDialog("NRX Printer Driver - Setup", {}, GetCurrentProcessId(), 2000))
                answer(box, IDYES);
        });
        EXPECT_TRUE(portSelectionOpened) << row.portType;
        EXPECT_TRUE(mainDisabledMeanwhile) << row.portType;
        EXPECT_EQ(result, IDOK) << row.portType;
        EXPECT_EQ(g_portType, row.portType);
        EXPECT_EQ(g_printerName, row.name);
        EXPECT_EQ(g_usbChosen, 0);
        EXPECT_EQ(g_setAsDefault, 0);
        EXPECT_EQ(g_is64, 1) << "Wine here is 64-bit";
    }
}

// The dialog templates as a user meets them: created bare (no code of their
// own runs), then each control's class, text and styles and each dialog's
// frame are read back from the windows.
INT_PTR CALLBACK bareDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// A 64-byte buffer; the expected class names are all shorter.
std::string className(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

TEST(SetupResources, DialogFrames)
{
    struct Row {
        int dialog;
        const char *caption;
        int width; // dialog units of the client area
        int height;
        bool visible;
        bool systemMenu;
        bool minimiseBox;
        bool appWindow;
    };
    const Row rows[] = {
        {IDD_SETUP_DIALOG, setupCaption, 333, 234, true, true, true, true},
        {IDD_DEVICE_CHANGE, "", 238, 65, false, true, false, false},
        {IDD_PRINTER_PARAMETERS, "Printer New IP Settings", 201, 120, false, true, false, false},
        {IDD_PORT_SELECTION, setupCaption, 304, 204, true, true, true, true},
        {IDD_PRINTER_STATUS, "Check Printer Status", 282, 234, false, true, false, false},
        {IDD_FILE_COPY, setupCaption, 225, 81, true, false, false, true},
        {IDD_ADD_TCPIP_PORT, "Add New TCP/IP Port", 280, 95, false, true, false, false},
    };
    for (const Row &row : rows) {
        // Created modeless and without an owner, so the style bits can be read without a message
        // loop.
        HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(row.dialog), nullptr,
                                         bareDialogProc, 0);
        ASSERT_NE(dialog, nullptr) << row.dialog;
        const LONG style = GetWindowLongA(dialog, GWL_STYLE);
        const LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
        EXPECT_EQ(windowText(dialog), row.caption) << row.dialog;
        // WS_CAPTION is two bits, border and dialog frame, so both must be set; a plain non-zero
        // test would accept either one alone.
        EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, true) << row.dialog;
        // Only templates that carry WS_VISIBLE show on creation; the others are shown later by
        // their own code.
        EXPECT_EQ((style & WS_VISIBLE) != 0, row.visible) << row.dialog;
        EXPECT_EQ((style & WS_SYSMENU) != 0, row.systemMenu) << row.dialog;
        EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, row.minimiseBox) << row.dialog;
        EXPECT_EQ((exStyle & WS_EX_APPWINDOW) != 0, row.appWindow) << row.dialog;
        EXPECT_NE(exStyle & WS_EX_DLGMODALFRAME, 0) << row.dialog;
        RECT expected{0, 0, row.width, row.height};
        // MapDialogRect converts dialog units to pixels with this dialog's own font, so the
        // expected client size follows whatever font the template uses.
        MapDialogRect(dialog, &expected);
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, expected.right) << row.dialog;
        EXPECT_EQ(client.bottom, expected.bottom) << row.dialog;
        DestroyWindow(dialog);
    }
}

TEST(SetupResources, DialogControls)
{
    // The type masks let a row compare the control type as one value, since button and static
    // types are numbers, not single flags.
    constexpr LONG buttonType = BS_TYPEMASK;
    constexpr LONG staticType = SS_TYPEMASK;
    // Used as a mask with only WS_DISABLED as the expected bit: the control must be disabled and
    // must not carry WS_VISIBLE.
    constexpr LONG hiddenDisabled = WS_VISIBLE | WS_DISABLED;
    struct Row {
        int dialog;
        int id;
        const char *windowClass;
        const char *text; // null: not compared (pictures)
        LONG mask;        // bits compared (scroll bars show only when needed) ...
        LONG bits;        // ... with these
    };
    // In the combo rows, the mask holds CBS_DROPDOWNLIST (which contains CBS_DROPDOWN's bit) and
    // CBS_SORT, and the expected bits are CBS_DROPDOWN alone. That means an editable drop-down,
    // not a list, and unsorted. The port OK row likewise requires WS_DISABLED to be set.
    const Row rows[] = {
        {IDD_SETUP_DIALOG, IDC_MODEL_TAB, "SysTabControl32", "", 0, 0},
        {IDD_SETUP_DIALOG, IDC_MODEL_LIST, "SysListView32", "",
         LVS_TYPEMASK | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSCROLL | LVS_ALIGNMASK | WS_BORDER,
         LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSCROLL | LVS_ALIGNLEFT | WS_BORDER},
        {IDD_SETUP_DIALOG, IDC_LOGO, "Static", nullptr, staticType | SS_CENTERIMAGE,
         SS_BITMAP | SS_CENTERIMAGE},
        {IDD_SETUP_DIALOG, IDC_PORT_GROUP, "Button", "Select Port", buttonType, BS_GROUPBOX},
        {IDD_SETUP_DIALOG, IDC_RADIO_USB, "Button", "USB", buttonType, BS_AUTORADIOBUTTON},
        {IDD_SETUP_DIALOG, IDC_RADIO_SERIAL, "Button", "SERIAL (COM)", buttonType, BS_AUTORADIOBUTTON},
        {IDD_SETUP_DIALOG, IDC_RADIO_TCPIP, "Button", "TCP/IP", buttonType, BS_AUTORADIOBUTTON},
        {IDD_SETUP_DIALOG, IDC_RADIO_LPT, "Button", "LPT", buttonType, BS_AUTORADIOBUTTON},
        {IDD_SETUP_DIALOG, IDC_RADIO_UTP, "Button", "USB (UTP)", buttonType, BS_AUTORADIOBUTTON},
        {IDD_SETUP_DIALOG, IDC_NAME_LABEL, "Static", "Printer Name", staticType, SS_LEFT},
        {IDD_SETUP_DIALOG, IDC_PRINTER_NAME, "Edit", "", ES_AUTOHSCROLL, ES_AUTOHSCROLL},
        {IDD_SETUP_DIALOG, IDC_DEFAULT_CHECK, "Button", "Set as default printer", buttonType,
         BS_AUTOCHECKBOX},
        {IDD_SETUP_DIALOG, IDOK, "Button", "OK", buttonType, BS_DEFPUSHBUTTON},
        {IDD_SETUP_DIALOG, IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON},

        {IDD_DEVICE_CHANGE, IDC_WAIT_PROMPT, "Static", nullptr, staticType, SS_LEFT},

        {IDD_PRINTER_PARAMETERS, IDC_NEW_IP, "Edit", "", ES_AUTOHSCROLL | WS_BORDER,
         ES_AUTOHSCROLL | WS_BORDER},
        {IDD_PRINTER_PARAMETERS, IDC_NEW_MASK, "Edit", "", ES_AUTOHSCROLL | WS_BORDER,
         ES_AUTOHSCROLL | WS_BORDER},
        {IDD_PRINTER_PARAMETERS, IDC_NEW_GATEWAY, "Edit", "", ES_AUTOHSCROLL | WS_BORDER,
         ES_AUTOHSCROLL | WS_BORDER},
        {IDD_PRINTER_PARAMETERS, IDOK, "Button", "Set Parameters", buttonType, BS_DEFPUSHBUTTON},
        {IDD_PRINTER_PARAMETERS, IDCANCEL, "Button", "Return", buttonType, BS_PUSHBUTTON},
        {IDD_PRINTER_PARAMETERS, IDC_DHCP_TIMEOUT, "Edit", "", hiddenDisabled, WS_DISABLED},
        {IDD_PRINTER_PARAMETERS, IDC_RESTORE_DEFAULT, "Button", "Restore Default Configuration",
         buttonType | hiddenDisabled, BS_AUTOCHECKBOX | WS_DISABLED},
        {IDD_PRINTER_PARAMETERS, IDC_DHCP_CHECK, "Button", "Dynamic IP Address (DHCP)",
         buttonType | hiddenDisabled, BS_AUTOCHECKBOX | WS_DISABLED},
        {IDD_PRINTER_PARAMETERS, IDC_FIX_IP_CHECK, "Button", "Fix IP Address", buttonType | hiddenDisabled,
         BS_AUTOCHECKBOX | WS_DISABLED},

        {IDD_PORT_SELECTION, IDC_CURRENT_PORT, "Edit", "", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER,
         ES_READONLY | ES_AUTOHSCROLL | WS_BORDER},
        {IDD_PORT_SELECTION, IDC_PORT_LIST, "ListBox", "",
         LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_BORDER,
         LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_BORDER},
        {IDD_PORT_SELECTION, IDC_CREATE_PORT, "Button", "Create Port", buttonType, BS_PUSHBUTTON},
        {IDD_PORT_SELECTION, IDC_CONFIGURE_PORT, "Button", "Configure Port", buttonType, BS_PUSHBUTTON},
        {IDD_PORT_SELECTION, IDC_PORT_OK, "Button", "OK", buttonType | WS_DISABLED, BS_DEFPUSHBUTTON},
        {IDD_PORT_SELECTION, IDC_PORT_CANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON},

        {IDD_PRINTER_STATUS, IDC_STATUS_HEADING, "Static", "Status List of the Printer",
         staticType | SS_CENTERIMAGE, SS_CENTER | SS_CENTERIMAGE},
        {IDD_PRINTER_STATUS, IDC_LAMP_OFFLINE, "Static", nullptr, staticType, SS_BITMAP},
        {IDD_PRINTER_STATUS, IDC_LAMP_UNRECOVERABLE, "Static", nullptr, staticType, SS_BITMAP},
        {IDD_PRINTER_STATUS, IDC_AUTO_STATUS, "Button", "Auto Status Start", buttonType, BS_DEFPUSHBUTTON},
        {IDD_PRINTER_STATUS, IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON},

        {IDD_FILE_COPY, IDC_PROGRESS_MESSAGE, "Static", "", staticType, SS_LEFT},

        {IDD_ADD_TCPIP_PORT, IDC_IP_COMBO, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWN},
        {IDD_ADD_TCPIP_PORT, IDC_PRNPORT_COMBO, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWN},
        {IDD_ADD_TCPIP_PORT, IDC_NET_STATUS, "Static", "", staticType, SS_LEFT},
        {IDD_ADD_TCPIP_PORT, IDOK, "Button", "OK", buttonType, BS_DEFPUSHBUTTON},
        {IDD_ADD_TCPIP_PORT, IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON},
        {IDD_ADD_TCPIP_PORT, IDC_NEW_IP_SETTINGS, "Button", "Printer New IP Settings", buttonType,
         BS_PUSHBUTTON},
        {IDD_ADD_TCPIP_PORT, IDC_PRINTER_STATUS, "Button", "Printer Status", buttonType, BS_PUSHBUTTON},
        {IDD_ADD_TCPIP_PORT, IDC_SELF_TEST_PAGE, "Button", "Printer Self Test Page", buttonType,
         BS_PUSHBUTTON},
    };
    // Rows of one dialog follow each other; the template is created when the dialog id changes and
    // destroyed when the next one starts, so each template is built once.
    int openDialog = 0;
    HWND dialog = nullptr;
    for (const Row &row : rows) {
        if (row.dialog != openDialog) {
            if (dialog)
                DestroyWindow(dialog);
            openDialog = row.dialog;
            dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(row.dialog), nullptr,
                                        bareDialogProc, 0);
            ASSERT_NE(dialog, nullptr) << row.dialog;
        }
        HWND control = GetDlgItem(dialog, row.id);
        ASSERT_NE(control, nullptr) << row.dialog << "/" << row.id;
        // Compared without regard to case, since the class name a control reports may differ in
        // case from the name in its template.
        EXPECT_EQ(lstrcmpiA(className(control).c_str(), row.windowClass), 0)
            << row.dialog << "/" << row.id << ": " << className(control);
        if (row.text) {
            EXPECT_EQ(windowText(control), row.text) << row.dialog << "/" << row.id;
        }
        // The dialog manager turns a template's border into a sunken edge.
        LONG style = GetWindowLongA(control, GWL_STYLE);
        // The border bit is added back so a row can state WS_BORDER whichever form the control
        // ended up with.
        if (GetWindowLongA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
            style |= WS_BORDER;
        EXPECT_EQ(style & row.mask, row.bits) << row.dialog << "/" << row.id;
    }
    if (dialog)
        DestroyWindow(dialog);
}

// The pixels of a bitmap as 32-bit colours.
std::vector<DWORD> pixels(HBITMAP bitmap)
{
    BITMAP info{};
    // GetObject supplies the width and height. The pixels are then asked for as a 32-bit DIB, so
    // bitmaps of any colour depth compare the same way.
    GetObjectA(bitmap, sizeof info, &info);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = info.bmWidth;
    format.bmiHeader.biHeight = info.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // The product is computed in size_t, not int, before sizing the buffer. The row order is
    // bottom-up for a positive height, which does not matter for a comparison.
    std::vector<DWORD> bits(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    // GetDIBits needs a device context for the conversion; the screen's is borrowed and released
    // at once.
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), bits.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bits;
}

// Every lamp of the status dialog starts grey.
TEST(SetupResources, LampsStartGrey)
{
    // Created bare, so the lamp images come from the template alone.
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PRINTER_STATUS), nullptr,
                                     bareDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    HBITMAP grey = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_LAMP_GREY));
    HBITMAP green = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_LAMP_GREEN));
    const std::vector<DWORD> greyPixels = pixels(grey);
    // If the two lamp bitmaps were identical, a lamp showing green would also pass as grey.
    ASSERT_NE(greyPixels, pixels(green)) << "the lamps must differ for this test to tell them apart";
    for (int id : {IDC_LAMP_OFFLINE, IDC_LAMP_COVER_OPEN, IDC_LAMP_CUTTER_ERROR, IDC_LAMP_NEAR_END,
                   IDC_LAMP_AUTO_RECOVERABLE, IDC_LAMP_PAPER_END, IDC_LAMP_DRAWER_OPEN, IDC_LAMP_FEED_BUTTON,
                   IDC_LAMP_BUSY, IDC_LAMP_UNRECOVERABLE}) {
        // Pixels are compared rather than handles, because each bitmap load yields its own handle.
        auto shown =
            reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
        ASSERT_NE(shown, nullptr) << id;
        EXPECT_EQ(pixels(shown), greyPixels) << id;
    }
    DeleteObject(grey);
    DeleteObject(green);
    DestroyWindow(dialog);
}

} // namespace

int main(int argc, char **argv)
{
    // Registers the common-control window classes, such as the tab and list view, before any
    // template that uses them is created.
    InitCommonControls();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
