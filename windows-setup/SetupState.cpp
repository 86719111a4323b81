/*
 * Defines the globals that the setup dialogs and their worker threads share: chosen printer and
 * port, driver paths, discovery and rescan results, and the status dialog's worker state.
 */
#include "SetupState.h"

CString g_printerName;
CString g_portType;
int g_setAsDefault = 0;
int g_printerCount = 0;
int g_is64 = 0;
CString g_osName;
int g_usbChosen = 0;
CString g_vcomInfPath;
CString g_infPath;
CString g_comPortName;

int g_arrivalCount = 0;
int g_usbDriverState = 1;

CString g_sourceDir;
CString g_x64DriverDir;
CString g_x64DriverDir3;
CString g_progressText;

CString g_selectedPort;

AddNewTCPIPPort *g_addPortDlg = nullptr;
CWinThread *g_discoveryThread = nullptr;
WorkerSocketSlot g_discoverySocket;
int g_printerIndex = 0;
CString g_subnet[discoveredPrinterSlots];
CString g_gateway[discoveredPrinterSlots];
CString g_dhcp[discoveredPrinterSlots];
CString g_dhcpTimeout[discoveredPrinterSlots];
CString g_mac[discoveredPrinterSlots];
CString g_storedReplies[storedReplySlots];

PrinterParameterSettings *g_paramDlg = nullptr;
CString g_netIp;
CString g_netMask;
CString g_netGateway;
CString g_netDhcpTimeout;
CString g_netMac;
int g_netResult = 0;
int g_probeStatus = 0;
int g_replyCount = 0;
int g_rescanDone = 0;
CWinThread *g_setParamsThread = nullptr;
CWinThread *g_restartThread = nullptr;
CWinThread *g_probeThread = nullptr;
WorkerSocketSlot g_setParamsSocket;
WorkerSocketSlot g_restartSocket;
WorkerSocketSlot g_probeSocket;

PrinterStatusDialog *g_statusDlg = nullptr;
CString g_statusIp;
int g_autoStatus = 0;
// StartStatusWorker stores the thread here and the worker publishes its socket in the slot;
// StopStatusWorker closes that socket so a blocked connect or receive returns.
CWinThread *g_statusThread = nullptr;
WorkerSocketSlot g_statusSocket;
// Loaded in PrinterStatusDialog::OnInitDialog and freed in its destructor; SetLamp compares a
// replaced bitmap against these three to know whether it must delete it itself.
CBitmap g_lampGreen;
CBitmap g_lampRed;
CBitmap g_lampGrey;

const char *const g_statusMonitorName = "Version - 1.01.011";
const char *const g_monitorPrinterName = "Version - 1.01.007";
