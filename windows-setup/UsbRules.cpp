/*
 * Applies the USB printer rules: a case-insensitive id match on names, a device path built from an
 * interface key, and a bounded read of a broadcast's interface name.
 */
#include "UsbRules.h"

bool namesPrinterDevice(const CString &name)
{
    CString upper = name;
    upper.MakeUpper();
    return upper.Find(printerUsbIds) >= 0;
}

CString devicePathFromInterfaceKey(const CString &keyName)
{
    return CString("\\\\.\\") + keyName.Mid(4);
}

CString broadcastInterfaceName(const char *record, size_t recordSize, size_t nameOffset)
{
    if (!record || recordSize <= nameOffset)
        return CString();
    const char *name = record + nameOffset;
    size_t length = 0;
    // The bound keeps the scan inside the record when no zero byte ends the name; the earlier
    // check that recordSize is greater than nameOffset keeps this subtraction from wrapping.
    while (length < recordSize - nameOffset && name[length] != '\0')
        ++length;
    return CString(name, static_cast<int>(length));
}
