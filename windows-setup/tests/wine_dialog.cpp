// Rig check for the dialog path under Wine: a modal dialog built from an
// in-memory template, driven by a test thread the way GUI tests drive Setup's
// dialogs (find the window, type into a field, click, read the message box).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char *dialogTitle = "NRX rig dialog";
constexpr const char *boxTitle = "NRX rig";
constexpr const char *typedText = "typed by the test thread";
constexpr int nameField = 100;

// A dialog template is a packed sequence of WORDs; items start on DWORD bounds.
class DialogTemplate {
public:
    DialogTemplate(const char *title, short cx, short cy)
    {
        addDword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER);
        addDword(0);
        itemCountAt_ = words_.size();
        words_.push_back(0);
        addRect(0, 0, cx, cy);
        words_.push_back(0); // no menu
        words_.push_back(0); // standard dialog class
        addText(title);
    }

    void addItem(WORD classAtom, DWORD style, short x, short y, short cx, short cy, int id, const char *text)
    {
        if (words_.size() % 2 != 0)
            words_.push_back(0);
        addDword(WS_CHILD | WS_VISIBLE | style);
        addDword(0);
        addRect(x, y, cx, cy);
        words_.push_back(static_cast<WORD>(id));
        words_.push_back(0xFFFF);
        words_.push_back(classAtom);
        addText(text);
        words_.push_back(0); // no creation data
        ++words_[itemCountAt_];
    }

    const DLGTEMPLATE *get() const { return reinterpret_cast<const DLGTEMPLATE *>(words_.data()); }

private:
    void addDword(DWORD value)
    {
        words_.push_back(LOWORD(value));
        words_.push_back(HIWORD(value));
    }
    void addRect(short x, short y, short cx, short cy)
    {
        for (short v : {x, y, cx, cy})
            words_.push_back(static_cast<WORD>(v));
    }
    void addText(const char *text)
    {
        for (; *text != '\0'; ++text)
            words_.push_back(static_cast<unsigned char>(*text));
        words_.push_back(0);
    }

    // Heap storage starts suitably aligned for any type, DWORD included, as the
    // template's start must be.
    std::vector<WORD> words_;
    std::size_t itemCountAt_ = 0;
};

std::string windowText(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        const std::string text = "Received: " + windowText(GetDlgItem(dialog, nameField));
        MessageBoxA(dialog, text.c_str(), boxTitle, MB_OK | MB_ICONINFORMATION);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// A fresh prefix can take several seconds to show its first window.
HWND waitForDialog(const char *title)
{
    for (int i = 0; i < 300; ++i) {
        if (HWND window = FindWindowA("#32770", title))
            return window;
        Sleep(100);
    }
    return nullptr;
}

BOOL CALLBACK collectStaticText(HWND child, LPARAM found)
{
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    const std::string text = windowText(child);
    if (lstrcmpiA(className, "Static") == 0 && !text.empty())
        *reinterpret_cast<std::string *>(found) = text;
    return TRUE;
}

struct DriverResult {
    bool dialogFound = false;
    bool boxFound = false;
    std::string boxText;
};

// Clicks are posted: a sent BM_CLICK would wait for the message box the click
// opens, and this thread is the one that has to close it.
DWORD WINAPI driveDialog(LPVOID resultPointer)
{
    auto &result = *static_cast<DriverResult *>(resultPointer);
    HWND dialog = waitForDialog(dialogTitle);
    result.dialogFound = dialog != nullptr;
    if (!dialog)
        return 1;
    SendMessageA(GetDlgItem(dialog, nameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typedText));
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);

    HWND box = waitForDialog(boxTitle);
    result.boxFound = box != nullptr;
    if (!box) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return 1;
    }
    EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&result.boxText));
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return 0;
}

} // namespace

int main()
{
    DialogTemplate dialog(dialogTitle, 180, 60);
    dialog.addItem(0x0081, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 160, 14, nameField, "");
    dialog.addItem(0x0080, WS_TABSTOP | BS_DEFPUSHBUTTON, 65, 35, 50, 14, IDOK, "OK");

    DriverResult result;
    HANDLE driver = CreateThread(nullptr, 0, driveDialog, &result, 0, nullptr);
    const INT_PTR answer =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialog.get(), nullptr, dialogProc, 0);
    WaitForSingleObject(driver, INFINITE);
    CloseHandle(driver);

    const std::string expected = std::string("Received: ") + typedText;
    std::printf("dialog found: %d, message box found: %d, dialog answer: %d\nmessage box text: \"%s\"\n",
                result.dialogFound, result.boxFound, static_cast<int>(answer), result.boxText.c_str());
    const bool ok = result.dialogFound && result.boxFound && answer == IDOK && result.boxText == expected;
    std::printf("%s\n", ok ? "OK" : "FAIL");
    return ok ? 0 : 1;
}
