// Prints the Windows version name that the main dialog would record, for the
// test that runs it under several Wine version settings.
#include "CSetupDlg.h"

#include <cstdio>

int main()
{
    CSetupDlg dialog(nullptr);
    std::printf("%s\n", dialog.GetWindowsVersionName().GetString());
    return 0;
}
