// The device-arrival wait: asks the user to connect the printer and waits for
// the system to report it. On the printer's arrival it ends itself and, in
// the same handler, installs the setup INF, the USB driver and the status
// monitor.
#pragma once

#include "afx/Afx.h"

#include <dbt.h>

class CDeviceChangeNotification : public CDialog {
    DECLARE_DYNAMIC(CDeviceChangeNotification)

public:
    explicit CDeviceChangeNotification(CWnd *parent = nullptr);
    ~CDeviceChangeNotification() override;

    // Every WM_DEVICECHANGE comes here; only the arrival of a device
    // interface goes on to OnDeviceArrival. Always 0.
    afx_msg LRESULT OnDeviceChangeMessage(WPARAM event, LPARAM data);
    // The wait ends only for the printer's own interface: other devices
    // plugged in meanwhile are not the printer.
    void OnDeviceArrival(const DEV_BROADCAST_DEVICEINTERFACE_A *record, WPARAM event);

    HDEVNOTIFY m_deviceNotify = nullptr;
    CStatic m_prompt;

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    afx_msg void OnWaitOk();

private:
    DECLARE_MESSAGE_MAP()
};
