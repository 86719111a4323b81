#include "CDeviceChangeNotification.h"

#include "resource.h"

// The arrival handling comes with the USB path's change; until then the
// dialog only opens and closes.
IMPLEMENT_DYNAMIC(CDeviceChangeNotification, CDialog)

CDeviceChangeNotification::CDeviceChangeNotification(CWnd *parent) : CDialog(IDD_DEVICE_CHANGE, parent) {}

CDeviceChangeNotification::~CDeviceChangeNotification() = default;
