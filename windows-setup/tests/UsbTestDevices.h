// A USB printer as Setup's detection finds it, made by a test in the Wine
// prefix: interface keys under the USB device-interface class, device paths
// that open, and the COM port value of the first USB serial device. The
// registry is the prefix's, so another process (Setup.exe) sees them too.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace usbtest {

constexpr const char *classKeyPath =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Interface keys, each for a device that is attached (its path opens) or
// not; all removed afterwards, the class key too when this made it.
class UsbInterfaces {
public:
    UsbInterfaces();
    ~UsbInterfaces();
    UsbInterfaces(const UsbInterfaces &) = delete;
    UsbInterfaces &operator=(const UsbInterfaces &) = delete;

    // `instance` is the device path after "\\?\", e.g. "USB#VID_1CBE&PID_0002#1".
    bool add(const std::string &instance, bool attached);

private:
    bool madeClassKey_ = false;
    std::vector<std::string> keys_;
    std::vector<std::string> files_;
};

// The value "\Device\USBSER000" under HARDWARE\DEVICEMAP\SERIALCOMM (a
// volatile key that every prefix has), removed afterwards.
class UsbSerialPort {
public:
    explicit UsbSerialPort(const std::string &port);
    ~UsbSerialPort();
    UsbSerialPort(const UsbSerialPort &) = delete;
    UsbSerialPort &operator=(const UsbSerialPort &) = delete;
    bool set() const { return set_; }

private:
    bool set_ = false;
};

// A device-interface arrival record as the system sends it with
// WM_DEVICECHANGE; `name` is the interface's device path.
struct InterfaceBroadcast {
    explicit InterfaceBroadcast(const std::string &name);
    LPARAM lParam() { return reinterpret_cast<LPARAM>(bytes.data()); }
    std::vector<BYTE> bytes;
};

} // namespace usbtest
