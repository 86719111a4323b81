// The printer parameter dialog: changes a network printer's IP address,
// subnet mask and gateway, restarts it and looks for the printers again; the
// network port dialog rebuilds its lists from that rescan.
#pragma once

#include "afx/Afx.h"

#include <functional>

class PrinterParameterSettings : public CDialogEx {
public:
    // The printer's values from its discovery reply; `dhcp` is not used.
    PrinterParameterSettings(CWnd *parent, const CString &ip, const CString &mask, const CString &gateway,
                             const CString &dhcp, const CString &dhcpTimeout, const CString &mac);
    ~PrinterParameterSettings() override;

    void StopSetParamsWorker();
    void StopRestartWorker();

    CEdit m_ipEdit;
    CEdit m_maskEdit;
    CEdit m_gatewayEdit;
    CEdit m_dhcpTimeoutEdit;

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSetParameters();
    afx_msg void OnPaint();

private:
    friend UINT RescanWorker(LPVOID parameter);

    // Tells this dialog from a later one at the same address: a rescan
    // reports only to the dialog that started it.
    unsigned generation_ = 0;
    HWND window_ = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The workers of a change of settings; each takes the dialog as parameter
// (the rescan a ticket naming it).
UINT SetParamsWorker(LPVOID dialog);
UINT RestartWorker(LPVOID dialog);
UINT RescanWorker(LPVOID ticket);
UINT RescanProbeWorker(LPVOID dialog);

// True while a rescan runs (it may outlive its dialog).
bool RescanRunning();
// True while a rescan or a probe worker it started runs (a probe worker whose
// stop timed out may outlive the rescan).
bool RescanWorkersRunning();
// Asks a running rescan to end and waits at most `boundMs` for it and its
// probe workers; true when none of them runs any more, so that the program
// may unwind: no worker then writes the stored replies while global objects
// are destroyed.
bool EndRescan(DWORD boundMs);
// The program's end: gives the rescan `boundMs` to end (EndRescan), then runs
// `exitWork` (the class library's own exit work) and returns its code. When a
// worker still runs, the process ends right there with that code instead,
// without destroying the global objects a worker may still write.
int ExitAfterRescan(DWORD boundMs, const std::function<int()> &exitWork);
