// The port-selection dialog: lists the spooler's ports and installs the
// printer on the chosen one. Also installs on the COM port of a detected USB
// printer without showing itself.
#pragma once

#include "afx/Afx.h"

#include <winspool.h>

class CPortSelection : public CDialog {
public:
    explicit CPortSelection(CWnd *parent = nullptr);
    ~CPortSelection() override;

    // Installs the printer on the detected USB printer's COM port
    // (g_comPortName, which gets its ":" here); the window is never created.
    void InstallOnDetectedPort();

    // Lists the spooler's ports in the spooler's order, each entry with its
    // own copy of the bare port name, and selects "LPT1:". Earlier entries
    // are removed first. 1 when the ports were listed, 0 on failure.
    int FillPortList();

    CListBox m_portList;
    CString m_currentPort;
    PORT_INFO_2A *m_portInfo = nullptr;
    CEdit m_currentPortEdit;

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL PreTranslateMessage(MSG *message) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The spooler's port list at level 2 (EnumPortsA on this machine).
    virtual BOOL EnumeratePorts(BYTE *buffer, DWORD size, DWORD *needed, DWORD *returned);
    // Opens the network port dialog that creates a Standard TCP/IP port.
    virtual void RunNetworkPortDialog();
    // One installation of the printer on `port` (CInstaller's Install).
    virtual void InstallOnPort(const CString &port);

    afx_msg void OnPortOk();
    afx_msg void OnSelChangePortList();
    afx_msg void ForwardCancel();
    afx_msg void OnConfigurePort();
    afx_msg void OnCreatePort();
    afx_msg void OnCurrentPortChange();

private:
    // Both after a failed enumeration: the box, then the exit question.
    void ReportEnumerationFailure(const char *text);
    bool AskExit();
    // The selected entry's text and port name; false when none is selected.
    bool SelectedEntry(CString &text, CString &portName) const;

    DECLARE_MESSAGE_MAP()
};
