// Drives dialogs from a test thread or another process the way a user would:
// find a window by caption, click its buttons, type into it, read message
// boxes. Clicks that may open a box are posted, never sent, so that the
// driving thread is free to answer the box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace windowdriver {

// Long enough for the first window of a fresh prefix.
constexpr DWORD windowTimeoutMs = 30000;

// A visible top-level dialog with this caption (of the given process, when
// not 0) that `accept` takes; null when none appears in time.
HWND waitForDialog(const std::string &caption, const std::function<bool(HWND)> &accept = {},
                   DWORD processId = 0, DWORD timeoutMs = windowTimeoutMs);
// The same without waiting.
HWND findDialog(const std::string &caption, const std::function<bool(HWND)> &accept = {},
                DWORD processId = 0);
bool waitUntilGone(HWND window, DWORD timeoutMs = windowTimeoutMs);
bool waitUntil(const std::function<bool()> &condition, DWORD timeoutMs = windowTimeoutMs);

std::string windowText(HWND window);
void setText(HWND window, const std::string &text);

// Returns once the thread of `control` has handled everything posted to it
// before (messages are handled in order): posts it a font change and waits
// for that, then gives the control its font back. `control` is a control
// that keeps a font (static, edit, button, list box).
bool waitForPostedMessages(HWND control);

// Posts a click to the dialog's control `id`.
void postClick(HWND dialog, int id);
// Sends a click: only for controls whose click opens nothing modal.
void sendClick(HWND dialog, int id);
bool isChecked(HWND dialog, int id);

// The text and the icon of a message box.
std::string messageBoxText(HWND box);
HICON messageBoxIcon(HWND box);
// A path as Wine's programs see it: a Unix path given on the command line
// becomes one on drive Z:, which maps the Unix root.
std::string windowsPath(const std::string &path);

// Runs `commandLine` in `folder` (none: this program's current folder),
// waits for it to end and returns what it wrote to standard output and
// standard error until then (a process it started and left running does not
// hold this up); "(no pipe)" or "(not started)" when it could not run.
std::string programOutput(const std::string &commandLine, const std::string &folder = {});

// Records every text set on a window of the calling thread (WM_SETTEXT,
// which SetWindowText sends), as long as it lives; for texts that show only
// briefly.
class TextRecorder {
public:
    TextRecorder();
    ~TextRecorder();
    TextRecorder(const TextRecorder &) = delete;
    TextRecorder &operator=(const TextRecorder &) = delete;

    // The texts set on controls with this id, in order.
    std::vector<std::string> textsOf(int controlId) const;

private:
    static LRESULT CALLBACK record(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_ = nullptr;
};

// Answers a message box with one of its buttons (IDOK, IDYES, IDNO, ...).
void answer(HWND box, int buttonId);

// Runs a modal dialog on this thread (`runModal` calls its DoModal) while a
// test thread waits for its window (`find`) and hands it to `script`. A
// dialog that does not open, or that the script leaves open, fails the test
// (`name` names it in the message); one left open is closed with
// `forceClose` so that a failing test does not hang. Returns what
// `runModal` returned.
INT_PTR runScripted(const std::string &name, const std::function<INT_PTR()> &runModal,
                    const std::function<HWND()> &find, const std::function<void(HWND)> &script,
                    const std::function<void(HWND)> &forceClose);

} // namespace windowdriver
