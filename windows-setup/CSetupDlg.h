// The main setup dialog: printer name, port type and default flag; OK runs
// the whole installation and then ends the program.
#pragma once

#include "afx/Afx.h"

#include <initializer_list>

class CSetupDlg : public CDialog {
public:
    explicit CSetupDlg(CWnd *parent = nullptr);
    ~CSetupDlg() override;

    afx_msg void OnInstall();
    CString GetWindowsVersionName();

    // USB detection, not there yet: ScanUsbDevices returns 0 (not found),
    // ProbeUsbSerialDevice FALSE, ReadRegistryString an empty text and
    // AllocZeroed null.
    int ScanUsbDevices();
    BOOL ProbeUsbSerialDevice(const CString &devicePath);
    CString ReadRegistryString(HKEY root, const CString &subKey, const CString &valueName);
    void *AllocZeroed(size_t size);

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL PreTranslateMessage(MSG *message) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    // The self-elevation at opening (ElevateIfNeeded); tests give other
    // results here, which Wine's administrator user never gets.
    virtual DWORD Elevate();

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnListOrTabNotify(NMHDR *header, LRESULT *result);
    afx_msg void ForwardCancel();
    afx_msg void OnDefaultCheck();
    afx_msg void OnRadioSerial();
    afx_msg void OnRadioTcpip();
    afx_msg void OnRadioUsb();
    afx_msg void OnRadioLpt();
    afx_msg void OnRadioUtp();

    CTabCtrl m_tab;
    CListCtrl m_modelList;
    CStatic m_nameLabel;
    HICON m_hIcon;
    CEdit m_printerNameEdit;
    CButton m_usbRadio;
    CButton m_defaultCheck;

private:
    void ClearRadios(std::initializer_list<int> ids);
    void CountInstalledPrinters(bool &enumerated);

    DECLARE_MESSAGE_MAP()
};
