// The spooler and SetupAPI side of one installation: registers the driver,
// creates the printer on m_port with the default-printer rules, installs the
// status monitor for the monitor printer and registers the setup INF. Never
// creates a window: callers build one on their stack, set m_port and call
// the operations.
#pragma once

#include "afx/Afx.h"

#include <winspool.h>

class CInstaller : public CWnd {
public:
    CInstaller();
    ~CInstaller() override;

    // The whole installation on m_port.
    void Install();
    // 1 when m_driverDir holds the spooler's driver directory, else 0.
    int GetDriverDirectory();
    // 1 when the driver is registered, else 0.
    int AddDriver();
    // 1 when the printer was created (m_printerName says under which name).
    int AddPrinter();
    // 0 on success, a Windows error code, or -1 when the Local Port monitor
    // cannot be opened.
    int AddLocalPort(const wchar_t *portName);
    // 1 when the status monitor was copied, else 0.
    int CopyStatusMonitor();
    void RegisterStatusMonitor();
    // 1 when the setup INF is registered now or was before, else 0.
    int CopyInf();
    // Installs the USB device's driver; always 1.
    int UpdateUsbDriver();
    // Copies, registers and starts the status monitor and makes the monitor
    // printer the default printer.
    void InstallStatusMonitor();

    CString m_port;
    CString m_printerName;
    char *m_driverDir = nullptr;
    char m_usbInfPath[MAX_PATH] = {};
    char m_oemInfName[MAX_PATH] = {};

protected:
    // The spooler calls whose answers differ between Windows and Wine;
    // tests override them to give Windows' answers.
    virtual BOOL SpoolerAddPrinterDriver(DRIVER_INFO_6A &driver);
    // The new printer's handle, or null with the error in GetLastError.
    virtual HANDLE SpoolerAddPrinter(PRINTER_INFO_2A &printer);
    // Sets the default printer after a creation; tests record the name.
    virtual BOOL SpoolerSetDefaultPrinter(const char *name);

private:
    void StartStatusMonitor();
};
