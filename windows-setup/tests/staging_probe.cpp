// Stages the driver package the way the main dialog's OK does, from the
// folder this program lies in, and prints the Windows it staged for.
//
//   staging_probe                  Windows as the program finds it
//   staging_probe <is64> <name>    the given 64-bit flag and version name
#include "CFileCopy.h"
#include "CSetupDlg.h"
#include "SetupRules.h"
#include "SetupState.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc == 3) {
        g_is64 = std::atoi(argv[1]);
        g_osName = argv[2];
    } else {
        g_is64 = windowsIs64Bit();
        g_osName = CSetupDlg(nullptr).GetWindowsVersionName();
    }
    CFileCopy staging(nullptr, "Installing Virtual COM driver.\n\nPlease wait...");
    staging.PrepareDriverFiles();
    std::printf("\nstaged for %s %d\n", g_osName.GetString(), g_is64);
    return 0;
}
