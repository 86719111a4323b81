// Plain rules of the USB printer detection and of the device-arrival wait,
// apart from the registry and any window so that tests can call them
// directly.
#pragma once

#include "afx/AfxString.h"

#include <cstddef>

// The printer's USB vendor and product, as they appear in device paths and
// interface key names.
constexpr const char *printerUsbIds = "VID_1CBE&PID_0002";

// True when a name (an interface key or a device path) carries the printer's
// ids, in any case.
bool namesPrinterDevice(const CString &name);

// The device path of a key under the device-interface class: "\\.\" and the
// key name from its fifth character on (the first four stand for the path's
// own "\\?\" prefix).
CString devicePathFromInterfaceKey(const CString &keyName);

// The interface name of a device-interface broadcast, read within the
// record's own size (`recordSize` bytes from the start, `nameOffset` where
// the name begins): up to its first zero byte or the end of the record.
CString broadcastInterfaceName(const char *record, size_t recordSize, size_t nameOffset);
