#include "PrinterStatusDialog.h"

#include "NetworkWorkers.h"
#include "SetupState.h"
#include "resource.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace {

using printerprotocol::Lamp;
using printerprotocol::statusConditionCount;

constexpr int lampIds[] = {IDC_LAMP_OFFLINE,      IDC_LAMP_COVER_OPEN,       IDC_LAMP_CUTTER_ERROR,
                           IDC_LAMP_NEAR_END,     IDC_LAMP_AUTO_RECOVERABLE, IDC_LAMP_PAPER_END,
                           IDC_LAMP_DRAWER_OPEN,  IDC_LAMP_FEED_BUTTON,      IDC_LAMP_BUSY,
                           IDC_LAMP_UNRECOVERABLE};
static_assert(sizeof(lampIds) / sizeof(lampIds[0]) == statusConditionCount);

// The worker's reports to the dialog thread: the kind and the run in lParam,
// the four reply bytes in wParam.
constexpr UINT WM_STATUS_REPORT = WM_APP + 1;
enum StatusReport : LPARAM { reportConnected, reportUnreachable, reportReply };
constexpr int reportKindBits = 2;
constexpr LPARAM runMask = 0x0FFFFFFF;

LPARAM reportParameter(StatusReport kind, unsigned run)
{
    return ((static_cast<LPARAM>(run) & runMask) << reportKindBits) | kind;
}

// A worker blocked in connect or receive returns once its socket is closed;
// this bounds the wait for it all the same.
constexpr DWORD workerStopWaitMs = 5000;
// After the printer has closed the connection every receive fails at once:
// the worker waits this long between tries instead of spinning.
constexpr DWORD failedReceivePauseMs = 200;

constexpr UINT cannotConnect = static_cast<UINT>(-1);

std::atomic<unsigned long> receiveAttempts{0};

} // namespace

// What one poll worker shares with the dialog. The worker holds a reference
// of its own, so it never touches the dialog object: it reports by posting
// to the dialog's window and waits until the report has been shown.
struct StatusRun {
    StatusRun(HWND dialogWindow, unsigned runNumber, std::string ip)
        : dialog(dialogWindow), number(runNumber), printerIp(std::move(ip))
    {
    }
    ~StatusRun()
    {
        if (shown)
            CloseHandle(shown);
    }
    StatusRun(const StatusRun &) = delete;
    StatusRun &operator=(const StatusRun &) = delete;

    const HWND dialog;
    const unsigned number;
    const std::string printerIp;
    const HANDLE shown = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

namespace {

// The worker's side of a run: its stop comes through its thread record.
class StatusReporter {
public:
    StatusReporter(StatusRun &run, CWinThread &thread) : run_(run), thread_(thread) {}

    bool stopRequested() const { return thread_.IsStopRequested(); }

    // Posts a report and waits until the dialog has shown it, so that the
    // worker never floods the dialog's queue. False when the worker is to end.
    bool report(StatusReport kind, std::uint32_t bytes = 0) const
    {
        if (!PostMessageA(run_.dialog, WM_STATUS_REPORT, static_cast<WPARAM>(bytes),
                          reportParameter(kind, run_.number)))
            return false;
        const HANDLE events[] = {run_.shown, thread_.GetStopEvent()};
        return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
    }

    // Sleeps, but returns at once when the worker is stopped.
    void pause(DWORD milliseconds) const { WaitForSingleObject(thread_.GetStopEvent(), milliseconds); }

private:
    StatusRun &run_;
    CWinThread &thread_;
};

} // namespace

BEGIN_MESSAGE_MAP(PrinterStatusDialog, CDialogEx)
ON_BN_CLICKED(IDC_AUTO_STATUS, &PrinterStatusDialog::OnAutoStatus)
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_STATUS_REPORT, &PrinterStatusDialog::OnStatusReport)
END_MESSAGE_MAP()

PrinterStatusDialog::PrinterStatusDialog(CWnd *parent) : CDialogEx(IDD_PRINTER_STATUS, parent)
{
    g_autoStatus = 0;
    g_statusDlg = this;
}

PrinterStatusDialog::PrinterStatusDialog(CWnd *parent, const CString &printerIp) : PrinterStatusDialog(parent)
{
    g_statusIp = printerIp;
}

PrinterStatusDialog::~PrinterStatusDialog()
{
    StopStatusWorker();
    g_lampGreen.DeleteObject();
    g_lampRed.DeleteObject();
    g_lampGrey.DeleteObject();
    if (g_statusDlg == this)
        g_statusDlg = nullptr;
}

void PrinterStatusDialog::DoDataExchange(CDataExchange *exchange)
{
    CDialogEx::DoDataExchange(exchange);
    for (std::size_t i = 0; i < statusConditionCount; ++i)
        DDX_Control(exchange, lampIds[i], m_lamps[i]);
}

BOOL PrinterStatusDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    g_lampGreen.LoadBitmap(IDB_LAMP_GREEN);
    g_lampRed.LoadBitmap(IDB_LAMP_RED);
    g_lampGrey.LoadBitmap(IDB_LAMP_GREY);
    m_headingFont.CreatePointFont(100, "Verdana");
    if (CWnd *heading = GetDlgItem(IDC_STATUS_HEADING))
        heading->SetFont(&m_headingFont, TRUE);
    return TRUE;
}

HBRUSH PrinterStatusDialog::OnCtlColor(CDC *dc, CWnd *control, UINT kind)
{
    HBRUSH brush = CDialogEx::OnCtlColor(dc, control, kind);
    if (control && control->GetDlgCtrlID() == IDC_STATUS_HEADING) {
        dc->SetTextColor(RGB(255, 0, 0));
        dc->SetBkMode(TRANSPARENT);
    }
    return brush;
}

void PrinterStatusDialog::OnAutoStatus()
{
    CWnd *button = GetDlgItem(IDC_AUTO_STATUS);
    if (g_autoStatus == 0) {
        g_autoStatus = 1;
        StopStatusWorker();
        if (button)
            button->SetWindowText("Auto Status Stop");
        StartStatusWorker();
    } else {
        g_autoStatus = 0;
        // Stopped first, so that no answer of the old worker paints over the grey.
        StopStatusWorker();
        SetAllLamps(FALSE);
        if (button)
            button->SetWindowText("Auto Status Start");
    }
}

void PrinterStatusDialog::StartStatusWorker()
{
    m_run = std::make_shared<StatusRun>(m_hWnd, ++m_runNumber, std::string(g_statusIp.GetString()));
    auto *parameter = new std::shared_ptr<StatusRun>(m_run);
    g_statusThread = AfxBeginThread(StatusWorker, parameter);
    if (!g_statusThread) {
        delete parameter;
        m_run.reset();
    }
}

void PrinterStatusDialog::StopStatusWorker()
{
    // Reports of this worker that are still queued are dropped from here on.
    ++m_runNumber;
    m_run.reset();
    // Closing the socket makes a blocking connect or receive return. The
    // record stays valid until here even when the worker ended by itself; one
    // that does not end in time touches nothing of the dialog and is left to
    // free its record as it ends.
    StopWorker(g_statusThread, g_statusSocket, workerStopWaitMs);
}

LRESULT PrinterStatusDialog::OnStatusReport(WPARAM bytes, LPARAM report)
{
    if (!m_run || (report >> reportKindBits) != (static_cast<LPARAM>(m_run->number) & runMask))
        return 0;
    switch (report & ((1 << reportKindBits) - 1)) {
    case reportConnected:
        SetAllLamps(TRUE);
        break;
    case reportUnreachable:
        SetAllLamps(FALSE);
        SetLamp(printerprotocol::printerOffline, g_lampRed);
        break;
    case reportReply: {
        const StatusBytes status = unpackStatusBytes(static_cast<std::uint32_t>(bytes));
        ShowStatus(status[0], status[1], status[2], status[3]);
        break;
    }
    }
    SetEvent(m_run->shown);
    return 0;
}

void PrinterStatusDialog::ShowStatus(signed char b0, signed char b1, signed char b2, signed char b3)
{
    const printerprotocol::LampStates lamps = printerprotocol::windowsStatusLamps(b0, b1, b2, b3);
    for (std::size_t i = 0; i < statusConditionCount; ++i) {
        switch (lamps[i]) {
        case Lamp::unchanged:
            break;
        case Lamp::green:
            SetLamp(i, g_lampGreen);
            break;
        case Lamp::red:
            SetLamp(i, g_lampRed);
            break;
        case Lamp::grey:
            SetLamp(i, g_lampGrey);
            break;
        }
    }
}

void PrinterStatusDialog::SetAllLamps(BOOL green)
{
    for (std::size_t i = 0; i < statusConditionCount; ++i)
        SetLamp(i, green ? g_lampGreen : g_lampGrey);
}

void PrinterStatusDialog::SetLamp(std::size_t condition, CBitmap &bitmap)
{
    // Most replies repeat the last one: a lamp that already shows the bitmap
    // is not set (and redrawn) again.
    if (m_lamps[condition].GetBitmap() == bitmap)
        return;
    const HBITMAP previous = m_lamps[condition].SetBitmap(bitmap);
    // The grey bitmap that the control loaded from the template is ours to
    // free once it has been replaced.
    if (previous && previous != g_lampGreen && previous != g_lampRed && previous != g_lampGrey)
        DeleteObject(previous);
}

UINT PrinterStatusDialog::StatusWorker(LPVOID parameter)
{
    const std::unique_ptr<std::shared_ptr<StatusRun>> reference(
        static_cast<std::shared_ptr<StatusRun> *>(parameter));
    StatusRun &run = **reference;
    CWinThread *self = AfxGetThread();
    if (!self)
        return cannotConnect;
    const StatusReporter reporter(run, *self);

    WSADATA winsock;
    if (WSAStartup(MAKEWORD(1, 1), &winsock) != 0)
        return cannotConnect;
    const SOCKET statusSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (statusSocket == INVALID_SOCKET)
        return cannotConnect;
    // The slot takes it only when empty, and a stop that came before could
    // not close it: either way the worker ends here.
    const PublishedSocket published = PublishWorkerSocket(g_statusSocket, statusSocket);
    if (!published)
        return cannotConnect;

    LINGER linger{};
    linger.l_onoff = 1;
    linger.l_linger = 60;
    setsockopt(statusSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&linger), sizeof(linger));

    sockaddr_in printer{};
    printer.sin_family = AF_INET;
    printer.sin_port = htons(printerprotocol::statusPort);
    printer.sin_addr.s_addr = inet_addr(run.printerIp.c_str());
    if (!printerprotocol::isDottedIpv4(run.printerIp) ||
        connect(statusSocket, reinterpret_cast<const sockaddr *>(&printer), sizeof(printer)) ==
            SOCKET_ERROR) {
        if (!reporter.stopRequested())
            reporter.report(reportUnreachable);
        ReleaseWorkerSocket(g_statusSocket, published);
        return cannotConnect;
    }

    std::uint8_t buffer[statusReceiveSize] = {};
    bool showNextFailure = true;
    bool going = reporter.report(reportConnected);
    while (going && !reporter.stopRequested()) {
        send(statusSocket, reinterpret_cast<const char *>(printerprotocol::statusQuery.data()),
             static_cast<int>(printerprotocol::statusQuery.size()), 0);
        ++receiveAttempts;
        const int received = recv(statusSocket, reinterpret_cast<char *>(buffer), statusReceiveSize, 0);
        if (reporter.stopRequested())
            break;
        if (const auto status = statusAfterReceive(received, buffer, showNextFailure))
            going = reporter.report(reportReply, packStatusBytes(*status));
        if (received <= 0)
            reporter.pause(failedReceivePauseMs);
    }
    ReleaseWorkerSocket(g_statusSocket, published);
    return 0;
}

unsigned long StatusReceiveAttempts()
{
    return receiveAttempts;
}
