/*
 * Drives dialogs from a test. It finds visible top-level dialogs by caption, process and an
 * optional filter, polls conditions with a timeout, reads and sets text across processes, and
 * clicks buttons. It also reads a message box's text and icon, captures a child program's output,
 * and records WM_SETTEXT calls on the calling thread. runScripted runs a modal dialog while a
 * second thread scripts it, and it joins that thread only after the modal loop returns, so the
 * script or forceClose must end the dialog.
 */
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace windowdriver {

namespace {

struct Search {
    std::string caption;
    // Points at the caller's filter, which has to outlive the EnumWindows call; an empty function
    // accepts any window.
    const std::function<bool(HWND)> *accept;
    DWORD processId;
    HWND found = nullptr;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM parameter)
{
    auto &search = *reinterpret_cast<Search *>(parameter);
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    // Only visible windows of the standard dialog class "#32770" whose text equals the caption
    // pass; returning TRUE goes on to the next top-level window.
    if (std::string(className) != "#32770" || !IsWindowVisible(window) ||
        windowText(window) != search.caption)
        return TRUE;
    if (search.processId != 0) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.processId)
            return TRUE;
    }
    if (*search.accept && !(*search.accept)(window))
        return TRUE;
    search.found = window;
    // FALSE stops EnumWindows at the first match, so when several dialogs match, the one
    // enumerated first is returned.
    return FALSE;
}

struct ChildSearch {
    std::vector<HWND> statics;
};

BOOL CALLBACK collectStatics(HWND child, LPARAM parameter)
{
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0)
        reinterpret_cast<ChildSearch *>(parameter)->statics.push_back(child);
    return TRUE;
}

} // namespace

HWND findDialog(const std::string &caption, const std::function<bool(HWND)> &accept, DWORD processId)
{
    Search search{caption, &accept, processId};
    EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForDialog(const std::string &caption, const std::function<bool(HWND)> &accept, DWORD processId,
                   DWORD timeoutMs)
{
    HWND found = nullptr;
    waitUntil([&] { return (found = findDialog(caption, accept, processId)) != nullptr; }, timeoutMs);
    return found;
}

bool waitUntilGone(HWND window, DWORD timeoutMs)
{
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

bool waitUntil(const std::function<bool()> &condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; the
        // condition is checked once before any timeout, so a timeout of 0 still tests it once.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(50);
    }
}

std::string windowText(HWND window)
{
    char text[1024] = {};
    // WM_GETTEXT rather than GetWindowText, which does not ask windows of
    // other processes.
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void setText(HWND window, const std::string &text)
{
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool waitForPostedMessages(HWND control)
{
    // Shows that messages posted earlier to the control have been handled: a WM_SETFONT posted
    // after them takes effect only once the queue reaches it, and then the original font is put
    // back. The marker always differs from the current font, e.g. OEM_FIXED_FONT when the control
    // already has ANSI_FIXED_FONT.
    const auto before = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HFONT marker = static_cast<HFONT>(
        GetStockObject(before == GetStockObject(ANSI_FIXED_FONT) ? OEM_FIXED_FONT : ANSI_FIXED_FONT));
    PostMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(marker), FALSE);
    const bool handled =
        waitUntil([&] { return reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)) == marker; });
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(before), TRUE);
    return handled;
}

void postClick(HWND dialog, int id)
{
    // Posting returns at once, so a click that opens a modal loop does not block the test thread.
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void sendClick(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool isChecked(HWND dialog, int id)
{
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string messageBoxText(HWND box)
{
    ChildSearch search;
    EnumChildWindows(box, collectStatics, reinterpret_cast<LPARAM>(&search));
    for (HWND child : search.statics) {
        // Returns the first non-icon static with text, in the order EnumChildWindows gives, or an
        // empty string when there is none.
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON && !windowText(child).empty())
            return windowText(child);
    }
    return {};
}

HICON messageBoxIcon(HWND box)
{
    ChildSearch search;
    EnumChildWindows(box, collectStatics, reinterpret_cast<LPARAM>(&search));
    for (HWND child : search.statics) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
            return reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    }
    return nullptr;
}

std::string windowsPath(const std::string &path)
{
    // Only absolute Unix paths change, e.g. "/home/a/" becomes "Z:\home\a\"; relative and Windows
    // paths are returned as they are.
    if (path.empty() || path[0] != '/')
        return path;
    std::string converted = "Z:" + path;
    for (char &ch : converted) {
        if (ch == '/')
            ch = '\\';
    }
    return converted;
}

namespace {

// Appends what waits in the pipe without ever blocking for more.
void readWaitingOutput(HANDLE readEnd, std::string &output)
{
    char buffer[256];
    DWORD got = 0;
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr)) {
            // No writer is left: the reads end at the pipe's end.
            while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
                output.append(buffer, got);
            return;
        }
        if (waiting == 0)
            return;
        // Reading no more than the peek reported keeps ReadFile from blocking; larger amounts
        // arrive over several passes of up to 256 bytes.
        const DWORD size = waiting < sizeof buffer ? waiting : static_cast<DWORD>(sizeof buffer);
        if (!ReadFile(readEnd, buffer, size, &got, nullptr) || got == 0)
            return;
        output.append(buffer, got);
    }
}

} // namespace

std::string programOutput(const std::string &commandLine, const std::string &folder)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "(no pipe)";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // Once this process's write end is closed, only the child and whatever it started still hold
    // writers.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        // Read until the child has ended, not until the pipe's end: a process
        // that the child starts (Wine's desktop process, for one) inherits the
        // write end and may keep it open long after the child.
        for (bool ended = false; !ended;) {
            // Polls in 10 ms steps, so the pipe is drained while the child runs and a full pipe
            // cannot stall it; after the child has ended the loop reads once more.
            ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
            // Whatever the child wrote before it ended is in the pipe now.
            readWaitingOutput(readEnd, output);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        output = "(not started)";
    }
    CloseHandle(readEnd);
    return output;
}

namespace {

struct SetText {
    int controlId;
    std::string text;
};
// Shared by the hook and textsOf and guarded by recordedMutex; each new TextRecorder clears it, so
// only the latest recorder's calls are kept.
std::mutex recordedMutex;
std::vector<SetText> recorded;

} // namespace

TextRecorder::TextRecorder()
{
    std::lock_guard<std::mutex> lock(recordedMutex);
    recorded.clear();
    // WH_CALLWNDPROC with this thread's id sees only messages sent to windows of the creating
    // thread.
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, record, nullptr, GetCurrentThreadId());
}

TextRecorder::~TextRecorder()
{
    if (hook_)
        UnhookWindowsHookEx(hook_);
}

LRESULT CALLBACK TextRecorder::record(int code, WPARAM wParam, LPARAM lParam)
{
    const auto *call = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && call->message == WM_SETTEXT && call->lParam) {
        std::lock_guard<std::mutex> lock(recordedMutex);
        // The text is copied at once, because lParam points at the sender's buffer; a window
        // without a control id is recorded under 0.
        recorded.push_back({GetDlgCtrlID(call->hwnd), reinterpret_cast<const char *>(call->lParam)});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<std::string> TextRecorder::textsOf(int controlId) const
{
    std::lock_guard<std::mutex> lock(recordedMutex);
    std::vector<std::string> texts;
    for (const SetText &set : recorded) {
        if (set.controlId == controlId)
            texts.push_back(set.text);
    }
    return texts;
}

void answer(HWND box, int buttonId)
{
    postClick(box, buttonId);
}

INT_PTR runScripted(const std::string &name, const std::function<INT_PTR()> &runModal,
                    const std::function<HWND()> &find, const std::function<void(HWND)> &script,
                    const std::function<void(HWND)> &forceClose)
{
    // The driver thread finds the window, runs the script and waits up to 5 s for the window to
    // go, while this thread runs the modal loop; the references captured by [&] stay valid because
    // join comes before the return.
    std::thread driver([&] {
        HWND window = find();
        if (!window) {
            ADD_FAILURE() << name << " did not open";
            return;
        }
        script(window);
        if (!waitUntilGone(window, 5000)) {
            ADD_FAILURE() << "the script left the dialog open";
            forceClose(window);
        }
    });
    const INT_PTR result = runModal();
    driver.join();
    return result;
}

} // namespace windowdriver
