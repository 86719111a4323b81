// Discovery of many printers by Setup's network port dialog: the dialog runs
// modally while a watcher thread notes, on the wall clock, when the number of
// entries of its IP list last changed. run-discovery-list.sh runs it in the
// network rig and sets that time beside the simulator's last reply.
//
//   discovery_list_bench <expected entries> <quiet seconds>
//
// Prints "entries <n> last_entry_wall_us <t>" once the list has held the
// expected number of entries (or has not grown for the quiet seconds).
#include "AddNewTCPIPPort.h"
#include "SetupState.h"
#include "resource.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class BenchApp : public CWinApp {};
BenchApp benchApp;

long long wallMicroseconds()
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100 ns ticks since 1601 to microseconds since 1970.
    return static_cast<long long>((ticks.QuadPart - 116444736000000000ull) / 10);
}

HWND waitForPortDialog()
{
    for (int i = 0; i < 3000; ++i) {
        HWND window = FindWindowA("#32770", "Add New TCP/IP Port");
        if (window && IsWindowVisible(window))
            return window;
        Sleep(10);
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const int expected = argc > 1 ? std::atoi(argv[1]) : 254;
    const int quietSeconds = argc > 2 ? std::atoi(argv[2]) : 5;

    AddNewTCPIPPort dialog(nullptr);
    benchApp.m_pMainWnd = &dialog;
    int entries = 0;
    long long lastEntryAt = 0;
    std::thread watcher([&] {
        HWND window = waitForPortDialog();
        if (!window)
            return;
        HWND ipList = GetDlgItem(window, IDC_IP_COMBO);
        DWORD lastChange = GetTickCount();
        while (entries < expected && GetTickCount() - lastChange < static_cast<DWORD>(quietSeconds) * 1000) {
            const int count = static_cast<int>(SendMessageA(ipList, CB_GETCOUNT, 0, 0));
            if (count != entries) {
                lastEntryAt = wallMicroseconds();
                lastChange = GetTickCount();
                entries = count;
            }
            Sleep(1);
        }
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    watcher.join();
    std::printf("entries %d last_entry_wall_us %lld\n", entries, lastEntryAt);
    return entries > 0 ? 0 : 1;
}
