// The network port dialog: finds the printers on the local network, creates a
// Standard TCP/IP port for one of them, and opens the printer tools (IP
// settings, status lamps, self-test page).
#pragma once

#include "afx/Afx.h"

#include <deque>
#include <mutex>
#include <string>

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

    // Called by the discovery worker: hands a reply text to the dialog
    // thread, which parses it.
    void HandOverReply(std::string replyText);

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

    // The window the worker posts to; a post to it after it is gone fails
    // harmlessly.
    HWND discoveryWindow_ = nullptr;
    std::mutex handOverLock_;
    std::deque<std::string> handedOver_;

    DECLARE_MESSAGE_MAP()
};

// The discovery worker: one probe, then every answer to the dialog.
UINT DiscoveryThread(LPVOID dialog);
