/*
 * Finds printers on the local network and turns the chosen one into a Standard TCP/IP port.
 * OnInitDialog makes a ReplyHandOver bound to the dialog window and starts DiscoveryThread, which
 * broadcasts one probe and offers each answer to the hand-over. The hand-over posts one message to
 * the dialog thread, which takes every queued reply and parses it into the IP and port lists and
 * the global reply tables. The buttons then read the selected list entry to add the port, edit the
 * printer's IP settings, show its status or send a self-test page over a raw TCP connection.
 * StopDiscovery, run by the destructor, ends the worker and closes the hand-over so a late worker
 * posts nothing.
 */
#include "AddNewTCPIPPort.h"

#include "NetworkRules.h"
#include "NetworkWorkers.h"
#include "PrinterParameterSettings.h"
#include "PrinterStatusDialog.h"
#include "SetupState.h"
#include "printerprotocol.h"
#include "resource.h"

#include <winspool.h>

#include <memory>

namespace pp = printerprotocol;

namespace {

// Posted by the discovery worker when replies wait in the hand-over queue.
constexpr UINT repliesHandedOverMessage = WM_APP + 1;

// Shown until the first parsed reply replaces it with a single space.
constexpr const char *noPrinterText = "* No Printer Found! ";
constexpr const char *addIpWarning = "Add Printer IP Address!!";
constexpr const char *setPortWarning = "Set Printer Port!!";
constexpr const char *warningCaption = "Warning";

std::wstring toWide(const CString &text)
{
    // The first call only measures the converted length; the second writes into a buffer of that
    // size. With empty text the measure is 0, the conversion is skipped and an empty string is
    // returned.
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text, text.GetLength(), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_THREAD_ACP, 0, text, text.GetLength(), wide.data(), length);
    return wide;
}

// Selects entry 0 unless it already is the selected entry with its text in
// the field: selecting a combo box entry is slow (it redoes the field), and a
// burst of replies would otherwise reselect it for every one.
void selectFirstEntry(CComboBox &list)
{
    if (list.GetCurSel() == 0) {
        CString shown;
        CString first;
        list.GetWindowText(shown);
        list.GetLBText(0, first);
        if (shown == first)
            return;
    }
    list.SetCurSel(0);
}

// Writes only when the reply carried the field and the row exists in the fixed tables; a missing
// field leaves whatever that row held before.
void storeInRow(CString *table, int row, const std::optional<std::string> &value)
{
    if (value && hasReplyTableRow(row))
        table[row] = value->c_str();
}

} // namespace

BEGIN_MESSAGE_MAP(AddNewTCPIPPort, CDialogEx)
ON_CBN_SELCHANGE(IDC_IP_COMBO, &AddNewTCPIPPort::OnSelChangeIp)
ON_CBN_SELCHANGE(IDC_PRNPORT_COMBO, &AddNewTCPIPPort::OnSelChangePort)
ON_BN_CLICKED(IDOK, &AddNewTCPIPPort::OnAddPort)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_NEW_IP_SETTINGS, &AddNewTCPIPPort::OnNewIpSettings)
ON_BN_CLICKED(IDC_PRINTER_STATUS, &AddNewTCPIPPort::OnPrinterStatus)
ON_BN_CLICKED(IDC_SELF_TEST_PAGE, &AddNewTCPIPPort::OnSelfTestPage)
ON_MESSAGE(repliesHandedOverMessage, &AddNewTCPIPPort::OnRepliesHandedOver)
END_MESSAGE_MAP()

AddNewTCPIPPort::AddNewTCPIPPort(CWnd *parent) : CDialogEx(IDD_ADD_TCPIP_PORT, parent)
{
    // Publishes the dialog through g_addPortDlg from construction on, before any window exists.
    g_addPortDlg = this;
}

AddNewTCPIPPort::~AddNewTCPIPPort()
{
    // Ends the worker and closes the hand-over, so nothing is posted to a window that is going
    // away.
    StopDiscovery();
}

void AddNewTCPIPPort::DoDataExchange(CDataExchange *exchange)
{
    CDialogEx::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_IP_COMBO, m_ipCombo);
    DDX_Control(exchange, IDC_PRNPORT_COMBO, m_portCombo);
    DDX_Control(exchange, IDC_NET_STATUS, m_statusLabel);
}

BOOL AddNewTCPIPPort::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Made after the base initialisation because the hand-over posts to m_hWnd, which exists only
    // from here on.
    handOver_ = std::make_shared<ReplyHandOver>(m_hWnd);
    // The worker gets its own heap-held reference, so the hand-over outlives the dialog while the
    // worker runs. The thread deletes it; when the thread cannot start, it is deleted here
    // instead.
    auto *workerReference = new std::shared_ptr<ReplyHandOver>(handOver_);
    g_discoveryThread = AfxBeginThread(DiscoveryThread, workerReference);
    if (!g_discoveryThread)
        delete workerReference;
    m_statusLabel.SetWindowText(noPrinterText);
    g_printerIndex = 0;
    return TRUE;
}

UINT DiscoveryThread(LPVOID parameter)
{
    // Owning the heap reference here deletes it on every return path, which drops the worker's
    // share of the hand-over.
    const std::unique_ptr<std::shared_ptr<ReplyHandOver>> reference(
        static_cast<std::shared_ptr<ReplyHandOver> *>(parameter));
    ReplyHandOver &handOver = **reference;
    if (!StartWinsock())
        return static_cast<UINT>(-1);
    const SOCKET s = OpenBroadcastSocket();
    if (s == INVALID_SOCKET)
        return static_cast<UINT>(-1);
    // The socket goes into g_discoverySocket so StopDiscovery can close it. When it is not
    // published, the worker ends with 0 before sending anything.
    const PublishedSocket published = PublishWorkerSocket(g_discoverySocket, s);
    if (!published)
        return 0;
    // A single probe; everything after it is only receiving.
    SendBroadcast(s, pp::discoveryProbe.data(), pp::discoveryProbe.size());

    // Runs until StopDiscovery closes the socket.
    ReceiveRepliesUntilStopped(g_discoverySocket, published,
                               [&handOver](const std::string &reply) { handOver.Offer(reply); });
    ReleaseWorkerSocket(g_discoverySocket, published);
    return 0;
}

ReplyHandOver::ReplyHandOver(HWND dialogWindow) : window_(dialogWindow) {}

bool ReplyHandOver::Offer(std::string replyText)
{
    // A text without the key adds nothing: it never waits for the dialog.
    if (replyText.find("IP:") == std::string::npos)
        return false;
    std::lock_guard<std::mutex> lock(lock_);
    // After Close, window_ is null and every offer is dropped. With the limit of 256, the 257th
    // waiting reply returns false.
    if (!window_ || queue_.size() >= limit)
        return false;
    queue_.push_back(std::move(replyText));
    if (queue_.size() > highWater_)
        highWater_ = queue_.size();
    // One message wakes the dialog for all replies queued until it looks.
    // Posted under the lock, so that none is posted after Close.
    if (queue_.size() == 1)
        ::PostMessageA(window_, repliesHandedOverMessage, 0, 0);
    return true;
}

std::deque<std::string> ReplyHandOver::TakeAll()
{
    std::deque<std::string> replies;
    std::lock_guard<std::mutex> lock(lock_);
    // Swapping under the lock empties the queue in one step, so the next Offer sees a size of 1
    // and posts a fresh wake-up message.
    replies.swap(queue_);
    return replies;
}

void ReplyHandOver::Close()
{
    std::lock_guard<std::mutex> lock(lock_);
    // Clearing here also drops replies that were queued but not yet taken, so Waiting reads 0
    // afterwards.
    window_ = nullptr;
    queue_.clear();
}

std::size_t ReplyHandOver::Waiting() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return queue_.size();
}

std::size_t ReplyHandOver::HighWater() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return highWater_;
}

// Goes through the same filter and limit as the worker's replies. Before OnInitDialog there is no
// hand-over, and the text is dropped.
void AddNewTCPIPPort::HandOverReply(std::string replyText)
{
    if (handOver_)
        handOver_->Offer(std::move(replyText));
}

std::size_t AddNewTCPIPPort::HandOverWaiting() const
{
    return handOver_ ? handOver_->Waiting() : 0;
}

std::size_t AddNewTCPIPPort::HandOverHighWater() const
{
    return handOver_ ? handOver_->HighWater() : 0;
}

// One message drains the whole queue. Replies that arrive while these are being parsed land in an
// empty queue and post their own message.
LRESULT AddNewTCPIPPort::OnRepliesHandedOver(WPARAM, LPARAM)
{
    if (!handOver_)
        return 0;
    for (const std::string &reply : handOver_->TakeAll())
        ParseReply(reply.c_str());
    return 0;
}

void AddNewTCPIPPort::ParseReply(const CString &reply)
{
    // A text that does not parse adds nothing to the lists or the tables.
    const std::optional<DiscoveryReply> parsed = parseDiscoveryReply(reply.GetString());
    if (!parsed)
        return;
    m_ipCombo.AddString(parsed->ip.c_str());
    selectFirstEntry(m_ipCombo);
    CString status;
    m_statusLabel.GetWindowText(status);
    // The label is rewritten only when it changes, so a burst of replies does not redraw it each
    // time.
    if (status != " ")
        m_statusLabel.SetWindowText(" ");
    // A reply without a print port adds to the IP list only.
    if (parsed->printPort) {
        m_portCombo.AddString(parsed->printPort->c_str());
        selectFirstEntry(m_portCombo);
    }
    // The table row comes from the IP list's count after the add, and g_printerIndex keeps the
    // latest row.
    const int row = replyTableRow(m_ipCombo.GetCount());
    g_printerIndex = row;
    storeInRow(g_subnet, row, parsed->subnet);
    storeInRow(g_gateway, row, parsed->gateway);
    storeInRow(g_dhcp, row, parsed->dhcp);
    storeInRow(g_dhcpTimeout, row, parsed->dhcpTimeout);
    storeInRow(g_mac, row, parsed->mac);
}

void AddNewTCPIPPort::OnSelChangeIp()
{
    // The two lists pair by position, so selecting in one selects the same position in the other.
    m_portCombo.SetCurSel(m_ipCombo.GetCurSel());
}

void AddNewTCPIPPort::OnSelChangePort()
{
    m_ipCombo.SetCurSel(m_portCombo.GetCurSel());
}

bool AddNewTCPIPPort::SelectedIp(CString &ip, int *position) const
{
    const int selected = m_ipCombo.GetCurSel();
    if (selected < 0)
        return false;
    m_ipCombo.GetLBText(selected, ip);
    if (position)
        *position = selected;
    return true;
}

// Warns and stays open when no IP or no port is selected. Otherwise the dialog ends with IDOK
// whether the record was built or the monitor call succeeded.
void AddNewTCPIPPort::OnAddPort()
{
    CString ip;
    if (m_ipCombo.GetCount() == 0 || !SelectedIp(ip)) {
        MessageBox(addIpWarning, warningCaption, MB_OK);
        return;
    }
    const int portSelected = m_portCombo.GetCurSel();
    if (m_portCombo.GetCount() == 0 || portSelected < 0) {
        MessageBox(setPortWarning, warningCaption, MB_OK);
        return;
    }
    CString port;
    m_portCombo.GetLBText(portSelected, port);

    const std::optional<PortData1> record =
        standardTcpIpPortRecord(toWide(ip), port.GetString(), snmpCommunitySetting());
    if (record) {
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        HANDLE monitor = nullptr;
        // Opens the Xcv interface of the Standard TCP/IP port monitor on the local machine with
        // administer rights; AddPort takes the whole record as input.
        if (OpenPrinterA(const_cast<char *>(",XcvMonitor Standard TCP/IP Port"), &monitor, &defaults)) {
            PortData1 input = *record;
            // The output buffer is sized like the record. The call's results are not read, and the
            // monitor handle is closed either way.
            BYTE output[sizeof(PortData1)] = {};
            DWORD needed = 0;
            DWORD status = 0;
            XcvDataW(monitor, L"AddPort", reinterpret_cast<BYTE *>(&input), sizeof input, output,
                     sizeof output, &needed, &status);
            ClosePrinter(monitor);
        }
    }
    EndDialog(IDOK);
}

void AddNewTCPIPPort::OnNewIpSettings()
{
    CString ip;
    int position = -1;
    if (m_ipCombo.GetCount() == 0 || !SelectedIp(ip, &position)) {
        MessageBox(addIpWarning, warningCaption, MB_OK);
        return;
    }
    // An entry past the last table row has no stored values; its MAC is then
    // empty and the parameter dialog refuses to send.
    const bool hasRow = hasReplyTableRow(position);
    // The empty text that the settings dialog receives for every value of an entry without a table
    // row.
    const CString none;
    auto settings = std::make_unique<PrinterParameterSettings>(
        nullptr, ip, hasRow ? g_subnet[position] : none, hasRow ? g_gateway[position] : none,
        hasRow ? g_dhcp[position] : none, hasRow ? g_dhcpTimeout[position] : none,
        hasRow ? g_mac[position] : none);
    settings->DoModal();
    // Released first: from then on a rescan still running cannot change the
    // result read below.
    settings.reset();

    // Rebuilds the lists only when stored replies remain. With fewer than 1, the lists stay as
    // they are.
    const int count = rebuildReplyCount(g_printerIndex, g_rescanDone != 0);
    if (count < 1)
        return;
    // The stored replies are parsed again in order, which refills both lists and, row by row, the
    // tables.
    m_ipCombo.ResetContent();
    m_portCombo.ResetContent();
    for (int i = 0; i < count; ++i)
        ParseReply(g_storedReplies[i]);
}

void AddNewTCPIPPort::OnPrinterStatus()
{
    CString ip;
    if (!SelectedIp(ip))
        return;
    // The selected IP reaches the status dialog only through g_statusIp, set before it opens.
    // Nothing opens when no entry is selected.
    g_statusIp = ip;
    PrinterStatusDialog status;
    status.DoModal();
}

void AddNewTCPIPPort::OnSelfTestPage()
{
    // The result is not used; with no selection SendRaw returns -1 before opening a socket.
    SendRaw(pp::testPageCmd.data(), static_cast<int>(pp::testPageCmd.size()));
}

int AddNewTCPIPPort::SendRaw(const BYTE *data, int length)
{
    CString ip;
    if (!SelectedIp(ip))
        return -1;
    // Its result is not checked; a failure shows up as socket failing.
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return -1;
    // Linger on for 60 seconds: closesocket waits up to that long for unsent data to leave.
    const linger lingerOn{1, 60};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&lingerOn), sizeof lingerOn);
    sockaddr_in printer{};
    printer.sin_family = AF_INET;
    printer.sin_port = htons(pp::rawPrintPort);
    printer.sin_addr.s_addr = inet_addr(ip);
    if (connect(s, reinterpret_cast<const sockaddr *>(&printer), sizeof printer) == SOCKET_ERROR) {
        closesocket(s);
        return -1;
    }
    send(s, reinterpret_cast<const char *>(data), length, 0);
    // Ending the send side tells the printer the data is complete. The loop then reads and
    // discards until the printer closes its side or an error occurs, so the socket closes only
    // after that.
    shutdown(s, SD_SEND);
    char dropped[64];
    while (recv(s, dropped, sizeof dropped, 0) > 0) {
    }
    shutdown(s, SD_BOTH);
    closesocket(s);
    return 0;
}

void AddNewTCPIPPort::StopDiscovery()
{
    // StopWorker gets both globals, so it can close the socket the worker blocks on and wait for
    // the thread.
    StopWorker(g_discoveryThread, g_discoverySocket);
    // A worker that did not end within the bound may still offer a reply; it
    // is dropped from here on.
    if (handOver_)
        handOver_->Close();
}

HBRUSH AddNewTCPIPPort::OnCtlColor(CDC *dc, CWnd *control, UINT kind)
{
    HBRUSH brush = CDialogEx::OnCtlColor(dc, control, kind);
    // Only the status label's text turns red; every control keeps the base class's brush.
    if (kind == CTLCOLOR_STATIC && control && control->GetDlgCtrlID() == IDC_NET_STATUS)
        dc->SetTextColor(RGB(255, 0, 0));
    return brush;
}
