// The installation state: process-wide values through which the dialogs, the
// installer and the worker threads hand choices and results to one another.
// They live for one run only; nothing is stored. Nothing but the workers'
// socket slots is locked: the code that writes a value also says when it is
// valid.
#pragma once

#include "NetworkWorkers.h"
#include "afx/Afx.h"

class AddNewTCPIPPort;
class PrinterParameterSettings;
class PrinterStatusDialog;

// Sizes of the per-printer discovery tables and of the rescan's reply table.
constexpr int discoveredPrinterSlots = 255;
constexpr int storedReplySlots = 10;

// Choices of the main dialog and facts about the system
extern CString g_printerName;
extern CString g_portType; // "COM", "TCPIP", "LPT" or "UTP"
extern int g_setAsDefault;
extern int g_printerCount;
extern int g_is64; // 1 on 64-bit Windows, whatever the process's own width
extern CString g_osName;
extern int g_usbChosen;
extern CString g_vcomInfPath;
extern CString g_infPath;
extern CString g_comPortName;

// USB device-arrival wait
extern int g_arrivalCount;
extern int g_usbDriverState; // 1 until the USB driver and status monitor are installed, then 2

// Driver staging
extern CString g_sourceDir;
extern CString g_x64DriverDir;
extern CString g_x64DriverDir3;
extern CString g_progressText;

// Port selection
extern CString g_selectedPort;

// Network port dialog and discovery
extern AddNewTCPIPPort *g_addPortDlg;
extern CWinThread *g_discoveryThread;
extern WorkerSocketSlot g_discoverySocket;
extern int g_printerIndex;
extern CString g_subnet[discoveredPrinterSlots];
extern CString g_gateway[discoveredPrinterSlots];
extern CString g_dhcp[discoveredPrinterSlots];
extern CString g_dhcpTimeout[discoveredPrinterSlots];
extern CString g_mac[discoveredPrinterSlots];
extern CString g_storedReplies[storedReplySlots];

// Printer parameter settings
extern PrinterParameterSettings *g_paramDlg;
extern CString g_netIp;
extern CString g_netMask;
extern CString g_netGateway;
extern CString g_netDhcpTimeout;
extern CString g_netMac;
extern int g_netResult;
extern int g_probeStatus;
extern int g_replyCount;
extern int g_rescanDone;
extern CWinThread *g_setParamsThread;
extern CWinThread *g_restartThread;
extern CWinThread *g_probeThread;
extern WorkerSocketSlot g_setParamsSocket;
extern WorkerSocketSlot g_restartSocket;
extern WorkerSocketSlot g_probeSocket;

// Printer status lamps
extern PrinterStatusDialog *g_statusDlg;
extern CString g_statusIp;
extern int g_autoStatus;
extern CWinThread *g_statusThread;
extern WorkerSocketSlot g_statusSocket;
extern CBitmap g_lampGreen;
extern CBitmap g_lampRed;
extern CBitmap g_lampGrey;

// Constant texts
extern const char *const g_statusMonitorName;
extern const char *const g_monitorPrinterName;
