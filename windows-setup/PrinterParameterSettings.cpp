/*
 * Runs the printer parameter dialog: a change sends the new IP, mask and gateway to the printer,
 * restarts it and then rescans the network for printers. OnSetParameters works on the UI thread in
 * three phases: a configuration worker and a restart worker, each waited on behind a progress
 * window and then stopped, and finally a detached rescan thread that starts one probe worker per
 * pass. Dialog and workers share the globals of SetupState; g_netResult of -1 means no result yet.
 * The rescan reports only to the dialog instance and generation that started it, under
 * openDialogLock, by setting g_rescanDone and posting WM_PAINT, on which OnPaint closes the
 * dialog. EndRescan and ExitAfterRescan bound how long leaving the program waits for these
 * threads.
 */
#include "PrinterParameterSettings.h"

#include "CFileCopy.h"
#include "NetworkRules.h"
#include "NetworkWorkers.h"
#include "SetupState.h"
#include "printerprotocol.h"
#include "resource.h"

#include <atomic>
#include <mutex>

namespace pp = printerprotocol;

namespace {

constexpr const char *changingText = "Changing Printer parameters.\n\nPlease wait...";
constexpr const char *changingTextShort = "Changing Printer parameters.\n\n";
constexpr const char *rebootingText = "Rebooting Printer.\n\nPlease wait...";
constexpr const char *rebootingTextShort = "Rebooting Printer.\n\n";
constexpr const char *rescanningText = "Rescanning on-line Printers.\n\nPlease wait...";
constexpr const char *rescanningTextShort = "Rescanning on-line Printers.\n\n";
constexpr const char *failedText = "Couldn't change Printer Parameters. Try again!!";
constexpr const char *changedText = "Printer Parameters changed successfully";

// Guards g_paramDlg against the rescan thread, which reports to the dialog
// only while it is open.
std::mutex openDialogLock;
// Raised once for each dialog constructed, so that a newer dialog built at the same address as the
// old one is still told apart from it.
unsigned lastGeneration = 0;

// Set by OnSetParameters before the rescan thread exists and cleared by that thread as it ends; it
// refuses a second change while a rescan runs.
std::atomic<bool> rescanRunning{false};
// Set only by EndRescan; it ends the pass loop and each pass's wait early.
std::atomic<bool> rescanStopRequested{false};
// Probe workers started by a rescan that have not ended yet: one whose stop
// timed out outlives the rescan and may still write the stored replies.
std::atomic<int> probeWorkersRunning{0};

// Counts a probe worker as ended when it leaves, whichever way it leaves.
struct ProbeWorkerLeaving {
    ProbeWorkerLeaving() = default;
    ProbeWorkerLeaving(const ProbeWorkerLeaving &) = delete;
    ProbeWorkerLeaving &operator=(const ProbeWorkerLeaving &) = delete;
    ~ProbeWorkerLeaving() { --probeWorkersRunning; }
};

// Allocated by OnSetParameters and handed to the rescan thread, which copies it and deletes it;
// when the thread cannot be created, OnSetParameters deletes it itself.
struct RescanTicket {
    PrinterParameterSettings *dialog;
    unsigned generation;
};

// The rescan thread owns a progress window: keep it painted while it waits.
void handleOwnWindowMessages()
{
    MSG message;
    // Takes messages without blocking until none are left, so that the wait loop keeps its pace.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void showText(CFileCopy &progress, const std::string &text)
{
    progress.m_message.SetWindowText(text.c_str());
}

} // namespace

BEGIN_MESSAGE_MAP(PrinterParameterSettings, CDialogEx)
ON_BN_CLICKED(IDOK, &PrinterParameterSettings::OnSetParameters)
ON_WM_PAINT()
END_MESSAGE_MAP()

PrinterParameterSettings::PrinterParameterSettings(CWnd *parent, const CString &ip, const CString &mask,
                                                   const CString &gateway, const CString &,
                                                   const CString &dhcpTimeout, const CString &mac)
    : CDialogEx(IDD_PRINTER_PARAMETERS, parent)
{
    {
        std::lock_guard<std::mutex> lock(openDialogLock);
        // Pointer, generation and the done flag change together under the lock, so the rescan
        // thread never sees a mix of two dialogs; resetting g_rescanDone keeps a new dialog from
        // closing at once because an older rescan finished.
        g_paramDlg = this;
        generation_ = ++lastGeneration;
        g_rescanDone = 0;
    }
    g_netIp = ip;
    g_netMask = mask;
    g_netGateway = gateway;
    g_netDhcpTimeout = dhcpTimeout;
    g_netMac = mac;
    // The MAC is kept without blanks for every datagram built from it.
    g_netMac.Remove(' ');
}

PrinterParameterSettings::~PrinterParameterSettings()
{
    std::lock_guard<std::mutex> lock(openDialogLock);
    // Cleared only when still this dialog, so a newer dialog's registration is not wiped out.
    if (g_paramDlg == this)
        g_paramDlg = nullptr;
}

void PrinterParameterSettings::DoDataExchange(CDataExchange *exchange)
{
    CDialogEx::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_NEW_IP, m_ipEdit);
    DDX_Control(exchange, IDC_NEW_MASK, m_maskEdit);
    DDX_Control(exchange, IDC_NEW_GATEWAY, m_gatewayEdit);
    DDX_Control(exchange, IDC_DHCP_TIMEOUT, m_dhcpTimeoutEdit);
}

BOOL PrinterParameterSettings::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    {
        std::lock_guard<std::mutex> lock(openDialogLock);
        // Stored under the lock because the rescan thread reads window_ to post its message.
        window_ = m_hWnd;
    }
    // Filled from the values the constructor stored in the globals.
    m_ipEdit.SetWindowText(g_netIp);
    m_maskEdit.SetWindowText(g_netMask);
    m_gatewayEdit.SetWindowText(g_netGateway);
    m_dhcpTimeoutEdit.SetWindowText(g_netDhcpTimeout);
    return TRUE;
}

void PrinterParameterSettings::OnSetParameters()
{
    // A second change would share the rescan's counters and replies.
    if (rescanRunning) {
        AfxMessageBox(failedText, MB_OK);
        return;
    }
    // -1 marks "no result yet" for the wait below; the reply count is cleared so the rescan's
    // passes start from none.
    g_netResult = -1;
    g_replyCount = 0;
    m_ipEdit.GetWindowText(g_netIp);
    m_maskEdit.GetWindowText(g_netMask);
    m_gatewayEdit.GetWindowText(g_netGateway);
    // A MAC that gives no six bytes or a value too long for a datagram: send
    // nothing rather than half a change.
    if (!configurationDatagrams(g_netMac.GetString(), g_netIp.GetString(), g_netMask.GetString(),
                                g_netGateway.GetString())) {
        AfxMessageBox(failedText, MB_OK);
        return;
    }

    const NetworkWaits &waits = networkWaits();
    AlternatingTexts texts(changingText, changingTextShort);
    CFileCopy progress(nullptr, changingText);
    progress.Create(IDD_FILE_COPY, nullptr);
    progress.ShowWindow(SW_SHOW);

    // With the defaults the wait lasts at most 20000 ms in 500 ms steps, showing the two texts by
    // turns, and ends as soon as the worker writes a result.
    g_setParamsThread = AfxBeginThread(SetParamsWorker, this);
    WaitWhilePending(
        waits.configLimit, waits.configStep, [] { return g_netResult == -1; },
        [&] { showText(progress, texts.next()); });
    // Stopped in every case, so the slot ends empty and the thread pointer null; a worker that
    // never reported leaves -1, which counts as a failure below.
    StopSetParamsWorker();
    if (g_netResult != 0) {
        progress.ShowWindow(SW_HIDE);
        AfxMessageBox(failedText, MB_OK);
        return;
    }

    AfxMessageBox(changedText, MB_OK);
    texts.setTexts(rebootingText, rebootingTextShort);
    // The restart worker's result is not read afterwards; the reset only gives it a clean value to
    // write.
    g_netResult = -1;
    g_restartThread = AfxBeginThread(RestartWorker, this);
    // The full time whatever the restart worker reports: the printer needs it.
    WaitWhilePending(
        waits.restartLimit, waits.restartStep, [] { return true; },
        [&] { showText(progress, texts.next()); });
    StopRestartWorker();
    progress.ShowWindow(SW_HIDE);

    // Both flags are set before the thread exists, so RescanRunning answers true from this point
    // on.
    rescanStopRequested = false;
    rescanRunning = true;
    auto *ticket = new RescanTicket{this, generation_};
    // Created suspended so that m_bAutoDelete is set before the thread can run and end.
    CWinThread *rescan = AfxBeginThread(RescanWorker, ticket, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!rescan) {
        delete ticket;
        // Without a rescan thread the dialog stays open, since g_rescanDone stays 0, and a later
        // change is allowed.
        rescanRunning = false;
        return;
    }
    // Nobody waits for the rescan: its record goes with the thread.
    rescan->m_bAutoDelete = TRUE;
    rescan->ResumeThread();
}

void PrinterParameterSettings::StopSetParamsWorker()
{
    StopWorker(g_setParamsThread, g_setParamsSocket);
}

void PrinterParameterSettings::StopRestartWorker()
{
    StopWorker(g_restartThread, g_restartSocket);
}

void PrinterParameterSettings::OnPaint()
{
    // Paints as usual first; the WM_PAINT posted by a finished rescan is what closes the dialog
    // here.
    Default();
    if (g_rescanDone)
        CDialogEx::OnCancel();
}

UINT SetParamsWorker(LPVOID)
{
    const WorkerTestSeams &seams = workerTestSeams();
    // With the seam set, a result of -1 leaves g_netResult untouched, so the UI waits its full
    // limit as for a hung worker.
    if (seams.forceConfigResult) {
        if (seams.configResult != -1)
            g_netResult = seams.configResult;
        return 0;
    }
    StartWinsock();
    const SOCKET s = OpenBroadcastSocket();
    if (s == INVALID_SOCKET) {
        // Keeps -1: the UI waits its full limit and then reports a failure.
        g_netResult = -1;
        return static_cast<UINT>(-1);
    }
    const PublishedSocket published = PublishWorkerSocket(g_setParamsSocket, s);
    // A refused publish has already closed the socket; g_netResult stays -1.
    if (!published)
        return static_cast<UINT>(-1);
    const auto datagrams = configurationDatagrams(g_netMac.GetString(), g_netIp.GetString(),
                                                  g_netMask.GetString(), g_netGateway.GetString());
    // Success is judged by the send of the last of the four datagrams only.
    bool lastSent = false;
    if (datagrams) {
        for (const pp::Bytes &datagram : *datagrams)
            lastSent = SendBroadcast(s, datagram.data(), datagram.size());
    }
    // Written before the socket is released, so the UI can end its wait while the worker is still
    // cleaning up.
    g_netResult = lastSent ? 0 : 1;
    ReleaseWorkerSocket(g_setParamsSocket, published);
    return lastSent ? 0 : 1;
}

UINT RestartWorker(LPVOID)
{
    StartWinsock();
    const SOCKET s = OpenBroadcastSocket();
    if (s == INVALID_SOCKET) {
        g_netResult = -1;
        return static_cast<UINT>(-1);
    }
    const PublishedSocket published = PublishWorkerSocket(g_restartSocket, s);
    if (!published)
        return static_cast<UINT>(-1);
    // Built before the delay; after the delay the slot is checked again, so a worker stopped while
    // sleeping sends nothing.
    const std::optional<pp::Bytes> datagram = restartDatagram(g_netMac.GetString());
    Sleep(networkWaits().restartDelay);
    bool sent = false;
    if (datagram && WorkerSocketStillOpen(g_restartSocket, published))
        sent = SendBroadcast(s, datagram->data(), datagram->size());
    g_netResult = sent ? 0 : 1;
    ReleaseWorkerSocket(g_restartSocket, published);
    return sent ? 0 : 1;
}

UINT RescanWorker(LPVOID parameter)
{
    // Copied and then freed at once: the thread owns the ticket from its first line on.
    const RescanTicket ticket = *static_cast<RescanTicket *>(parameter);
    delete static_cast<RescanTicket *>(parameter);
    const NetworkWaits &waits = networkWaits();
    {
        AlternatingTexts texts(rescanningText, rescanningTextShort);
        CFileCopy progress(nullptr, rescanningText);
        progress.Create(IDD_FILE_COPY, nullptr);
        progress.ShowWindow(SW_SHOW);

        // Passes continue while fewer than rescanPasses (5) have run, no reply has been counted,
        // g_probeStatus is still -1 and no stop was asked; each pass waits up to rescanPassLimit
        // (5000 ms).
        g_probeStatus = -1;
        for (int pass = 0;
             pass < waits.rescanPasses && g_probeStatus == -1 && g_replyCount == 0 && !rescanStopRequested;
             ++pass) {
            g_probeStatus = -1;
            // Counted before it starts, so that it is never missed.
            ++probeWorkersRunning;
            g_probeThread = AfxBeginThread(RescanProbeWorker, ticket.dialog);
            if (!g_probeThread)
                --probeWorkersRunning;
            WaitWhilePending(
                waits.rescanPassLimit, waits.rescanPassStep,
                [] { return g_probeStatus == -1 && !rescanStopRequested; },
                [&] {
                    showText(progress, texts.next());
                    handleOwnWindowMessages();
                });
            // Closing the probe's socket makes its blocked receive fail, so
            // ReceiveRepliesUntilStopped returns and the probe ends by itself.
            StopWorker(g_probeThread, g_probeSocket);
        }

        progress.ShowWindow(SW_HIDE);
        {
            // Only the dialog that started this rescan, and only while it is
            // open, learns the result and is asked to close.
            std::lock_guard<std::mutex> lock(openDialogLock);
            // The pointer alone could match a newer dialog created at the same address; the
            // generation tells them apart.
            if (g_paramDlg == ticket.dialog && g_paramDlg->generation_ == ticket.generation) {
                g_rescanDone = 1;
                // The full count, which may exceed the stored slots; rebuildReplyCount caps it
                // when the lists are rebuilt.
                g_printerIndex = g_replyCount;
                ::PostMessageA(g_paramDlg->window_, WM_PAINT, 0, 0);
            }
        }
        // Destroyed on this thread, the one that created it.
        progress.DestroyWindow();
    }
    // Cleared only after the report and the window are done, so EndRescan still waits for that
    // work.
    rescanRunning = false;
    return 0;
}

UINT RescanProbeWorker(LPVOID)
{
    // Its destructor lowers the count on every return path, early ones included.
    const ProbeWorkerLeaving leaving;
    StartWinsock();
    const SOCKET s = OpenBroadcastSocket();
    if (s == INVALID_SOCKET) {
        g_probeStatus = -1;
        return static_cast<UINT>(-1);
    }
    const PublishedSocket published = PublishWorkerSocket(g_probeSocket, s);
    if (!published)
        return static_cast<UINT>(-1);
    // A failed send is not checked; the receive below simply gets no replies.
    SendBroadcast(s, pp::discoveryProbe.data(), pp::discoveryProbe.size());

    // Every datagram counts as an answer; the first ten are kept.
    ReceiveRepliesUntilStopped(g_probeSocket, published, [](const std::string &reply) {
        // The count keeps rising past the stored slots, so the rescan learns the true number of
        // answers.
        if (g_replyCount < storedReplySlots)
            g_storedReplies[g_replyCount] = reply.c_str();
        ++g_replyCount;
    });
    ReleaseWorkerSocket(g_probeSocket, published);
    return 0;
}

bool RescanRunning()
{
    return rescanRunning;
}

bool RescanWorkersRunning()
{
    // Also true while a probe whose stop timed out is still alive after its rescan has ended.
    return rescanRunning || probeWorkersRunning > 0;
}

bool EndRescan(DWORD boundMs)
{
    if (!RescanWorkersRunning())
        return true;
    // The flag ends the rescan's loop; then the state is polled every 20 ms until all threads are
    // gone or boundMs has passed.
    rescanStopRequested = true;
    const DWORD start = GetTickCount();
    while (RescanWorkersRunning() && GetTickCount() - start < boundMs)
        Sleep(20);
    return !RescanWorkersRunning();
}

int ExitAfterRescan(DWORD boundMs, const std::function<int()> &exitWork)
{
    const bool workersEnded = EndRescan(boundMs);
    // The exit work runs in either case, and its code becomes the exit code of the forced end.
    const int exitCode = exitWork();
    if (!workersEnded) {
        // A worker still runs and may yet write the stored replies: end the
        // process here, before the C runtime destroys the global objects
        // under it.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    }
    return exitCode;
}
