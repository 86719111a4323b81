#include "CInstaller.h"

// Interim: the operations below are being written; until they land every
// one reports failure and changes nothing.

CInstaller::CInstaller() = default;

CInstaller::~CInstaller()
{
    delete[] m_driverDir;
}

void CInstaller::Install() {}
int CInstaller::GetDriverDirectory()
{
    return 0;
}
int CInstaller::AddDriver()
{
    return 0;
}
int CInstaller::AddPrinter()
{
    return 0;
}
int CInstaller::AddLocalPort(const wchar_t *)
{
    return -1;
}
int CInstaller::CopyStatusMonitor()
{
    return 0;
}
void CInstaller::RegisterStatusMonitor() {}
int CInstaller::CopyInf()
{
    return 0;
}
int CInstaller::UpdateUsbDriver()
{
    return 1;
}
void CInstaller::InstallStatusMonitor() {}
