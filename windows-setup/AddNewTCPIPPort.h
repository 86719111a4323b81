// The network port dialog: finds the printers on the local network, creates a
// Standard TCP/IP port for one of them, and opens the printer tools (IP
// settings, status lamps, self-test page).
#pragma once

#include "afx/Afx.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// What the discovery worker shares with its dialog: the replies waiting for
// the dialog thread. Both hold a reference, so a worker that outlives the
// dialog (its stop ran past the bound) reaches only this, never the dialog.
class ReplyHandOver {
public:
    // At most this many replies wait at a time; a flood beyond it is dropped
    // as the kernel drops what a busy receiver does not read.
    static constexpr std::size_t limit = 256;

    explicit ReplyHandOver(HWND dialogWindow);

    // Worker side: queues a text that can be a reply (it carries "IP:") and
    // wakes the dialog thread; false when the text was dropped (no reply,
    // queue full, dialog closed).
    bool Offer(std::string replyText);
    // Dialog side: everything queued so far.
    std::deque<std::string> TakeAll();
    // The dialog is going: later offers are dropped and nothing is posted.
    void Close();
    // How many replies wait now, and the most that ever waited at once.
    std::size_t Waiting() const;
    std::size_t HighWater() const;

private:
    mutable std::mutex lock_;
    HWND window_;
    std::deque<std::string> queue_;
    std::size_t highWater_ = 0;
};

class AddNewTCPIPPort : public CDialogEx {
public:
    explicit AddNewTCPIPPort(CWnd *parent = nullptr);
    ~AddNewTCPIPPort() override;

    // Adds one reply's entries to the lists and its values to the reply
    // tables. Runs on the dialog thread only.
    void ParseReply(const CString &reply);
    // One raw-print connection to the selected printer carrying `data`: 0
    // when sent and closed in order, -1 without a socket or a connection.
    int SendRaw(const BYTE *data, int length);
    // Ends the discovery worker and closes its socket.
    void StopDiscovery();

    // Hands a reply text to the dialog thread, which parses it, as the
    // discovery worker does.
    void HandOverReply(std::string replyText);
    // How many replies wait for the dialog thread now, and the most that
    // ever waited at once.
    std::size_t HandOverWaiting() const;
    std::size_t HandOverHighWater() const;
    // What the dialog shares with its discovery worker; lives on with the
    // worker's reference after the dialog has gone.
    std::shared_ptr<ReplyHandOver> SharedHandOver() const { return handOver_; }

    CComboBox m_ipCombo;
    CComboBox m_portCombo;
    CStatic m_statusLabel;

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSelChangeIp();
    afx_msg void OnSelChangePort();
    afx_msg void OnAddPort();
    afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
    afx_msg void OnNewIpSettings();
    afx_msg void OnPrinterStatus();
    afx_msg void OnSelfTestPage();
    afx_msg LRESULT OnRepliesHandedOver(WPARAM, LPARAM);

private:
    // The selected entry of the IP list; false when there is none (the list
    // is empty or its text was typed).
    bool SelectedIp(CString &ip, int *position = nullptr) const;

    // Shared with the discovery worker; made when the window exists.
    std::shared_ptr<ReplyHandOver> handOver_;

    DECLARE_MESSAGE_MAP()
};

// The discovery worker: one probe, then every answer to the dialog. Takes a
// heap-allocated std::shared_ptr<ReplyHandOver>, which it deletes.
UINT DiscoveryThread(LPVOID handOver);
