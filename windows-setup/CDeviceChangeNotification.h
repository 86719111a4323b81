// The device-arrival wait: asks the user to connect the printer and waits for
// the system to report a USB device.
#pragma once

#include "afx/Afx.h"

class CDeviceChangeNotification : public CDialog {
public:
    explicit CDeviceChangeNotification(CWnd *parent = nullptr);
    ~CDeviceChangeNotification() override;
};
