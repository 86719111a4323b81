// The device-arrival wait: is to ask the user to connect the printer and wait
// for the system to report a USB device. Today it only opens and closes.
#pragma once

#include "afx/Afx.h"

class CDeviceChangeNotification : public CDialog {
    DECLARE_DYNAMIC(CDeviceChangeNotification)

public:
    explicit CDeviceChangeNotification(CWnd *parent = nullptr);
    ~CDeviceChangeNotification() override;
};
