// The status lamps dialog polling one live printer: opens the dialog for the
// printer at argv[1], starts the poll, lets it run argv[2] seconds and stops
// it again. The query rate is read from the simulator's log by
// run-status-query.sh; this program prints the lamp reports the dialog showed.
#include "PrinterStatusDialog.h"
#include "SetupState.h"
#include "resource.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class BenchApp : public CWinApp {};
BenchApp benchApp;

HWND waitForStatusDialog()
{
    for (int i = 0; i < 600; ++i) {
        if (HWND window = FindWindowA("#32770", "Check Printer Status"))
            if (IsWindowVisible(window))
                return window;
        Sleep(50);
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: status_query_bench <printer ip> <seconds>\n");
        return 2;
    }
    InitCommonControls();
    const DWORD runMs = static_cast<DWORD>(std::atof(argv[2]) * 1000);
    PrinterStatusDialog dialog(nullptr, argv[1]);
    bool polled = false;
    std::thread driver([&] {
        HWND window = waitForStatusDialog();
        if (!window)
            return;
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_AUTO_STATUS, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_AUTO_STATUS)));
        const DWORD start = GetTickCount();
        Sleep(runMs);
        polled = g_statusThread && WaitForSingleObject(g_statusThread->m_hThread, 0) == WAIT_TIMEOUT;
        const DWORD elapsed = GetTickCount() - start;
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_AUTO_STATUS, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_AUTO_STATUS)));
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        std::printf("polled %lu ms\n", static_cast<unsigned long>(elapsed));
    });
    dialog.DoModal();
    driver.join();
    if (!polled) {
        std::fprintf(stderr, "the poll did not run\n");
        return 1;
    }
    return 0;
}
