// Installing a printer for real in a test: the driver package staged into
// Wine's spooler, an installer that gets through Wine's spooler, and the
// printer read back and removed.
#pragma once

#include "CInstaller.h"
#include "CPortSelection.h"

#include <string>

namespace spoolertest {

// The spooler's printer-driver directory for this process's environment.
std::string driverDirectory();

// Copies the package's x64 driver files into the spooler's driver directory,
// as the main dialog's staging does before the port selection runs.
void stageDriverPackage(const std::string &packageFolder);

// Wine 8 refuses a printer record that leaves the data type to the spooler
// (Windows takes "RAW"); this installer fills it in and changes nothing else.
class WineSpoolerInstaller : public CInstaller {
protected:
    HANDLE SpoolerAddPrinter(PRINTER_INFO_2A &printer) override;
};

// The port selection with that installer.
class WinePortSelection : public CPortSelection {
protected:
    void InstallOnPort(const CString &port) override;
};

// The port of the printer named `name` as EnumPrintersA lists it; empty when
// it lists no such printer.
std::string listedPrinterPort(const std::string &name);

// Removes the printer and its driver (nothing when there is none).
void removePrinter(const std::string &name);

} // namespace spoolertest
