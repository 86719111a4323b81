// "Check Printer Status": ten lamps, one per printer status condition, fed by
// a status poll of one network printer on a worker thread. The network port
// dialog opens it modally for the selected printer.
#pragma once

#include "afx/Afx.h"

#include "PrinterStatusRules.h"
#include "printerprotocol.h"

#include <memory>

struct StatusRun;

class PrinterStatusDialog : public CDialogEx {
public:
    // Polls the address already in g_statusIp.
    explicit PrinterStatusDialog(CWnd *parent = nullptr);
    // Polls printerIp (stored in g_statusIp).
    PrinterStatusDialog(CWnd *parent, const CString &printerIp);
    ~PrinterStatusDialog() override;

    // The poll worker: one connection to the printer's status port, asking
    // again as soon as the dialog has shown an answer, until it is stopped.
    // Returns -1 when it cannot connect.
    static UINT StatusWorker(LPVOID parameter);

    // Sets the lamps from the first four bytes of a status reply.
    void ShowStatus(signed char b0, signed char b1, signed char b2, signed char b3);
    // All ten lamps green (green set) or grey.
    void SetAllLamps(BOOL green);
    // Ends the poll worker, if any, and closes its socket.
    void StopStatusWorker();

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL OnInitDialog() override;

    afx_msg void OnAutoStatus();
    afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
    afx_msg LRESULT OnStatusReport(WPARAM bytes, LPARAM report);

    // In the order of the status conditions: 1055 ... 1063, 1036.
    CStatic m_lamps[printerprotocol::statusConditionCount];
    CFont m_headingFont;

private:
    void StartStatusWorker();
    void SetLamp(std::size_t condition, CBitmap &bitmap);

    // The run of the current worker; reports of an earlier one are dropped.
    std::shared_ptr<StatusRun> m_run;
    unsigned m_runNumber = 0;

    DECLARE_MESSAGE_MAP()
};

// How many receives status workers have tried since the program started;
// tests read it to see the pause after a failed receive.
unsigned long StatusReceiveAttempts();
