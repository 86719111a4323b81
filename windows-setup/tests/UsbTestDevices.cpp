/*
 * Fakes USB printers in the prefix's registry and file system for tests. UsbInterfaces creates
 * interface keys under the class key and, for attached devices, files for their device paths to
 * open; it deletes all of them when destroyed. UsbSerialPort sets a USB serial COM value for its
 * lifetime, and InterfaceBroadcast builds an arrival record to pass as a WM_DEVICECHANGE lParam.
 */
#include "UsbTestDevices.h"

#include "WindowDriver.h"

#include <dbt.h>

#include <cstddef>
#include <cstring>

namespace usbtest {

namespace {

constexpr const char *serialCommKeyPath = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char *usbSerialValue = "\\Device\\USBSER000";
constexpr const char *classGuid = "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

std::string lowerCase(std::string text)
{
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The prefix's dosdevices folder as this process sees it: Wine opens
// "\\.\<name>" as dosdevices/<name in lower case> when that exists.
std::string dosDevicesFolder()
{
    char prefix[MAX_PATH] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    return windowdriver::windowsPath(std::string(prefix) + "/dosdevices/");
}

} // namespace

UsbInterfaces::UsbInterfaces()
{
    HKEY existing = nullptr;
    // Records whether the class key was absent, so the destructor deletes it only when it was
    // created by add, where RegCreateKeyExA makes the missing keys along the path.
    madeClassKey_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKeyPath, 0, KEY_READ, &existing) != ERROR_SUCCESS;
    if (!madeClassKey_)
        RegCloseKey(existing);
}

UsbInterfaces::~UsbInterfaces()
{
    // The interface keys go first, because RegDeleteKeyA cannot delete a key that still has
    // subkeys; the class key is deleted last.
    for (const std::string &key : keys_)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(classKeyPath) + "\\" + key).c_str());
    for (const std::string &file : files_)
        DeleteFileA(file.c_str());
    if (madeClassKey_)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, classKeyPath);
}

bool UsbInterfaces::add(const std::string &instance, bool attached)
{
    // E.g. the instance "USB#VID_1CBE&PID_0002#1" gives the key
    // "##?#USB#VID_1CBE&PID_0002#1#{a5dcbf10-...}", with the same GUID as classKeyPath.
    const std::string key = "##?#" + instance + classGuid;
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(classKeyPath) + "\\" + key).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(created);
    keys_.push_back(key);
    // A device that is not attached gets only its key, so its path does not open.
    if (!attached)
        return true;
    // CREATE_ALWAYS replaces a leftover file. If the file cannot be made the result is false, but
    // the key is already listed and is still removed.
    const std::string file = dosDevicesFolder() + lowerCase(instance + classGuid);
    HANDLE device =
        CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(device);
    files_.push_back(file);
    return true;
}

UsbSerialPort::UsbSerialPort(const std::string &port)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, serialCommKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    set_ = RegSetValueExA(key, usbSerialValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(port.c_str()),
                          static_cast<DWORD>(port.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
}

UsbSerialPort::~UsbSerialPort()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, serialCommKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, usbSerialValue);
        RegCloseKey(key);
    }
}

InterfaceBroadcast::InterfaceBroadcast(const std::string &name)
{
    // Sized to hold the name and its terminator in place of the dbcc_name array, and zero-filled
    // so that the fields not set here are 0.
    const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + name.size() + 1;
    bytes.assign(size, 0);
    auto *record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A *>(bytes.data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(record->dbcc_name, name.c_str(), name.size() + 1);
}

} // namespace usbtest
