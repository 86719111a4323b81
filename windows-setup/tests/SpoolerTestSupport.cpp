/*
 * Supports tests that install a printer through the real spooler. It copies a driver package into
 * the spooler's driver directory, supplies an installer that only fills in a missing data type,
 * and reads the printer back or deletes it afterwards. WinePortSelection sends the port
 * selection's install step through that installer, so the rest of the dialog's flow runs
 * unchanged.
 */
#include "SpoolerTestSupport.h"

#include <shlobj.h>
#include <winspool.h>

#include <vector>

namespace spoolertest {

std::string driverDirectory()
{
    char directory[MAX_PATH] = {};
    DWORD needed = 0;
    // Level 1 asks for the directory path; the result is not checked, so on failure the
    // zero-filled buffer yields an empty string.
    GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(directory), sizeof directory,
                               &needed);
    return directory;
}

void stageDriverPackage(const std::string &packageFolder)
{
    const std::string target = driverDirectory();
    // Each file goes both to the directory and to its "3" subfolder, which is created here if
    // absent; CopyFileA with FALSE overwrites earlier copies, and a missing source is skipped
    // without an error.
    SHCreateDirectoryExA(nullptr, (target + "\\3").c_str(), nullptr);
    for (const char *name : {"2Ksetupx64.INF", "GOEMUNI.dll", "GOEMUNI.ini", "K417.GPD", "K893.DLL",
                             "STDNAMES.GPD", "TTFSUB.GPD", "Unidrv.dll", "unidrv.hlp", "Unidrvui.dll",
                             "Unires.dll", "STDDTYPE.GDL", "STDSCHEM.GDL", "STDSCHMX.GDL"}) {
        const std::string source = packageFolder + "\\x64\\" + name;
        CopyFileA(source.c_str(), (target + "\\" + name).c_str(), FALSE);
        CopyFileA(source.c_str(), (target + "\\3\\" + name).c_str(), FALSE);
    }
}

HANDLE WineSpoolerInstaller::SpoolerAddPrinter(PRINTER_INFO_2A &printer)
{
    // Works on a copy, so the caller's record keeps its null data type; only a null pDatatype is
    // replaced.
    PRINTER_INFO_2A forWine = printer;
    if (!forWine.pDatatype)
        forWine.pDatatype = const_cast<char *>("RAW");
    return CInstaller::SpoolerAddPrinter(forWine);
}

void WinePortSelection::InstallOnPort(const CString &port)
{
    WineSpoolerInstaller installer;
    installer.m_port = port;
    installer.Install();
}

std::string listedPrinterPort(const std::string &name)
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call only reports the size the level-2 records need; the second fills them, and a
    // failure gives an empty port, the same as an unlisted printer.
    EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &returned))
        return {};
    const auto *printers = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (name == printers[i].pPrinterName)
            return printers[i].pPortName ? printers[i].pPortName : "";
    }
    return {};
}

void removePrinter(const std::string &name)
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterA(const_cast<char *>(name.c_str()), &printer, &access)) {
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
    // Wine 8 lists a printer whose record left the data type to the spooler
    // although it refused it, and cannot open it: take it out of the
    // spooler's registry.
    if (!listedPrinterPort(name).empty())
        RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                       ("System\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str());
    // The driver is deleted under the printer's own name, so only a driver registered with that
    // same name is removed.
    DeletePrinterDriverA(nullptr, nullptr, const_cast<char *>(name.c_str()));
}

} // namespace spoolertest
