/*
 * Runs the main setup dialog. On opening it elevates when needed, fills the fixed controls and
 * counts the installed printers; that count decides whether the default check can be used. Install
 * stages the driver files and reads the printer name and the chosen port type into shared globals.
 * It then takes one of two paths. For USB it registers the virtual COM INF, updates the device's
 * driver and installs on the detected COM port, or else waits for a device arrival and scans once
 * more. For every other type it sets g_portType and runs the port-selection dialog. Both paths end
 * the dialog with OK.
 */
#include "CSetupDlg.h"

#include "CDeviceChangeNotification.h"
#include "CFileCopy.h"
#include "CPortSelection.h"
#include "Elevation.h"
#include "SetupRules.h"
#include "SetupState.h"
#include "resource.h"

#include <newdev.h>
#include <setupapi.h>
#include <winspool.h>

#include <cstdio>

namespace {

// Placed in the name box on opening; the user may change it.
constexpr const char *defaultPrinterName = "Olvane Thermal Receipt Printer";
constexpr const char *installingVirtualCom = "Installing Virtual COM driver.\n\nPlease wait...";
// The hardware ID whose devices are given the virtual COM driver.
constexpr const char *printerHardwareId = "USB\\VID_1CBE&PID_0002";

} // namespace

BEGIN_MESSAGE_MAP(CSetupDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_NOTIFY(TCN_SELCHANGE, IDC_MODEL_TAB, &CSetupDlg::OnListOrTabNotify)
ON_NOTIFY(NM_CLICK, IDC_MODEL_LIST, &CSetupDlg::OnListOrTabNotify)
ON_BN_CLICKED(IDOK, &CSetupDlg::OnInstall)
ON_BN_CLICKED(IDCANCEL, &CSetupDlg::ForwardCancel)
ON_BN_CLICKED(IDC_DEFAULT_CHECK, &CSetupDlg::OnDefaultCheck)
ON_BN_CLICKED(IDC_RADIO_SERIAL, &CSetupDlg::OnRadioSerial)
ON_BN_CLICKED(IDC_RADIO_TCPIP, &CSetupDlg::OnRadioTcpip)
ON_BN_CLICKED(IDC_RADIO_USB, &CSetupDlg::OnRadioUsb)
ON_BN_CLICKED(IDC_RADIO_LPT, &CSetupDlg::OnRadioLpt)
ON_BN_CLICKED(IDC_RADIO_UTP, &CSetupDlg::OnRadioUtp)
END_MESSAGE_MAP()

CSetupDlg::CSetupDlg(CWnd *parent) : CDialog(IDD_SETUP_DIALOG, parent)
{
    // Loaded once and used for both icon sizes, for the minimized painting and for the drag
    // cursor.
    m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CSetupDlg::~CSetupDlg() = default;

void CSetupDlg::DoDataExchange(CDataExchange *exchange)
{
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_MODEL_TAB, m_tab);
    DDX_Control(exchange, IDC_MODEL_LIST, m_modelList);
    DDX_Control(exchange, IDC_NAME_LABEL, m_nameLabel);
    DDX_Control(exchange, IDC_PRINTER_NAME, m_printerNameEdit);
    DDX_Control(exchange, IDC_RADIO_USB, m_usbRadio);
    DDX_Control(exchange, IDC_DEFAULT_CHECK, m_defaultCheck);
}

BOOL CSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // Whatever the answer to the exit question, the dialog is set up; after
    // Yes it closes as soon as the modal loop runs.
    if (Elevate() != 0)
        OnCancel();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_printerNameEdit.SetWindowText(defaultPrinterName);
    m_tab.InsertItem(0, "Printer Model");
    m_modelList.InsertItem(0, "", 0);
    // USB is the port type selected when the dialog opens.
    CheckRadioButton(IDC_RADIO_USB, IDC_RADIO_TCPIP, IDC_RADIO_USB);

    m_modelList.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Marks the row at the last position that fits on one page as selected and focused.
    const int item = m_modelList.GetCountPerPage() - 1;
    m_modelList.SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_modelList.SetIconSpacing(350, 0);
    m_modelList.SetFocus();

    bool enumerated = false;
    CountInstalledPrinters(enumerated);
    // FALSE keeps the focus already given to the model list. When the count is unknown, the
    // default check also stays enabled.
    if (!enumerated)
        return FALSE;
    // newPrinterBecomesDefault treats a count of 0 as default whatever the check says, so the
    // check is disabled.
    if (g_printerCount == 0)
        m_defaultCheck.EnableWindow(FALSE);
    return TRUE;
}

// The printers (local and connections) installed now; the lines on standard
// output are diagnostics, which a windowed program does not show.
void CSetupDlg::CountInstalledPrinters(bool &enumerated)
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // This first call only reports the size needed; its failure is expected and its result is
    // ignored.
    EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &returned);
    auto *printers = static_cast<BYTE *>(HeapAlloc(GetProcessHeap(), 0, needed));
    // On any failure here, `enumerated` stays as the caller set it and g_printerCount keeps its
    // earlier value.
    if (!printers)
        return;
    if (!EnumPrintersA(flags, nullptr, 2, printers, needed, &needed, &returned)) {
        HeapFree(GetProcessHeap(), 0, printers);
        return;
    }
    enumerated = true;
    std::printf("Number of installed printers on this pc = %i \n", static_cast<int>(returned));
    const auto *info = reinterpret_cast<const PRINTER_INFO_2A *>(printers);
    // g_printerCount ends equal to `returned`; the network attribute only changes the diagnostic
    // line.
    g_printerCount = 0;
    for (DWORD i = 0; i < returned; ++i) {
        ++g_printerCount;
        if (info[i].Attributes & PRINTER_ATTRIBUTE_NETWORK)
            std::printf(" network printer: %s\n", info[i].pPrinterName);
        else
            std::printf(" local printer: %s\n", info[i].pPrinterName);
    }
    std::fflush(stdout);
    HeapFree(GetProcessHeap(), 0, printers);
}

void CSetupDlg::OnInstall()
{
    CFileCopy staging(nullptr, installingVirtualCom);

    // Read first, so the default rule sees the box as it was at the click.
    g_setAsDefault = m_defaultCheck.GetCheck() == BST_CHECKED ? 1 : 0;
    g_is64 = windowsIs64Bit();
    g_osName = GetWindowsVersionName();
    {
        CWaitCursor wait;
        // The files are staged before the name is checked. An empty name therefore returns after
        // staging, and the dialog stays open for another try.
        staging.PrepareDriverFiles();
    }

    m_printerNameEdit.GetWindowText(g_printerName);
    if (g_printerName.IsEmpty()) {
        AfxMessageBox("Enter printer name");
        return;
    }

    // Only the USB radio is read through its control; the other types are read by id below.
    g_usbChosen = m_usbRadio.GetCheck() == BST_CHECKED ? 1 : 0;
    if (g_usbChosen == 1) {
        // A program path cut at the buffer's end would name another folder:
        // then no INF path, and registering and installing it fail.
        char modulePath[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
        g_vcomInfPath = modulePathComplete(length, MAX_PATH)
                            ? virtualComInfPath(programFolder(modulePath), g_is64)
                            : CString();
        g_infPath = g_vcomInfPath;

        // Created but not shown; it lives until the end of this block.
        CFileCopy progress(nullptr, installingVirtualCom);
        progress.Create(IDD_FILE_COPY);

        // SP_COPY_OEMINF_CATALOG_ONLY installs only the INF's catalog. Neither this result nor the
        // driver update's result is checked.
        SetupCopyOEMInfA(g_vcomInfPath, g_vcomInfPath, SPOST_NONE, SP_COPY_OEMINF_CATALOG_ONLY, nullptr, 0,
                         nullptr, nullptr);
        UpdateDriverForPlugAndPlayDevicesA(nullptr, printerHardwareId, g_vcomInfPath, 0, nullptr);

        // Since ScanUsbDevices as shown returns 0, the arrival wait always runs, and the second
        // scan decides whether anything is installed.
        int found = ScanUsbDevices();
        // This dialog object is never shown on this path; only its InstallOnDetectedPort is used.
        CPortSelection portSelection(nullptr);
        if (found == 1) {
            portSelection.InstallOnDetectedPort();
        } else {
            // A modal wait for a device arrival. Its result is not read; the rescan is what
            // counts.
            CDeviceChangeNotification arrivalWait(nullptr);
            arrivalWait.DoModal();
            found = ScanUsbDevices();
            if (found == 1)
                portSelection.InstallOnDetectedPort();
        }
    } else {
        struct Radio {
            int id;
            const char *portType;
        };
        static const Radio radios[] = {{IDC_RADIO_SERIAL, "COM"},
                                       {IDC_RADIO_TCPIP, "TCPIP"},
                                       {IDC_RADIO_LPT, "LPT"},
                                       {IDC_RADIO_UTP, "UTP"}};
        // The last checked radio in the table wins. With none of them checked, g_portType keeps
        // its earlier value.
        for (const Radio &radio : radios) {
            if (SendDlgItemMessage(radio.id, BM_GETCHECK) == BST_CHECKED)
                g_portType = radio.portType;
        }
        CPortSelection portSelection(nullptr);
        portSelection.DoModal();
    }
    // Ends the dialog with OK on both paths, even when no USB device was found, and with that the
    // program ends.
    CDialog::OnOK();
}

DWORD CSetupDlg::Elevate()
{
    return ElevateIfNeeded(m_hWnd);
}

// Returns an empty text when GetVersionExA fails; otherwise windowsVersionName maps the major and
// minor numbers to a name.
CString CSetupDlg::GetWindowsVersionName()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Deprecated, and used on purpose: without a manifest it reports 6.2 on
    // every later Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL known = GetVersionExA(&version);
#pragma GCC diagnostic pop
    if (!known)
        return CString();
    return windowsVersionName(version.dwMajorVersion, version.dwMinorVersion);
}

// The same question the port-selection dialog asks, under a different caption.
void CSetupDlg::OnCancel()
{
    const int answer =
        MessageBox("Setup is not complete. If you quit now, the program will not be installed.\n"
                   "Exit Setup?",
                   "NRX Series Printer Driver - Setup", MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES)
        CDialog::OnCancel();
}

void CSetupDlg::ForwardCancel()
{
    OnCancel();
}

// Escape is swallowed so that it cannot skip the exit question.
BOOL CSetupDlg::PreTranslateMessage(MSG *message)
{
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE)
        return TRUE;
    return CDialog::PreTranslateMessage(message);
}

void CSetupDlg::OnPaint()
{
    // The icon is drawn here only while the window is minimized.
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    // Centers the icon, rounding up: a 100-pixel client and a 32-pixel icon give (100 - 32 + 1) /
    // 2 = 34.
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CSetupDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

// Both notifications are answered with 0 and nothing else is done.
void CSetupDlg::OnListOrTabNotify(NMHDR *, LRESULT *result)
{
    *result = 0;
}

void CSetupDlg::OnDefaultCheck() {}

// The clicked radio selects itself (automatic style); the others are
// cleared here as well.
void CSetupDlg::ClearRadios(std::initializer_list<int> ids)
{
    // Unchecks each listed id; every handler leaves the clicked radio out of its own list.
    for (int id : ids)
        SendDlgItemMessage(id, BM_SETCHECK, BST_UNCHECKED);
}

void CSetupDlg::OnRadioSerial()
{
    ClearRadios({IDC_RADIO_USB, IDC_RADIO_TCPIP, IDC_RADIO_UTP, IDC_RADIO_LPT});
}

void CSetupDlg::OnRadioTcpip()
{
    ClearRadios({IDC_RADIO_USB, IDC_RADIO_SERIAL, IDC_RADIO_UTP, IDC_RADIO_LPT});
}

void CSetupDlg::OnRadioUsb()
{
    ClearRadios({IDC_RADIO_TCPIP, IDC_RADIO_SERIAL, IDC_RADIO_UTP, IDC_RADIO_LPT});
}

void CSetupDlg::OnRadioLpt()
{
    ClearRadios({IDC_RADIO_TCPIP, IDC_RADIO_SERIAL, IDC_RADIO_UTP, IDC_RADIO_USB});
}

void CSetupDlg::OnRadioUtp()
{
    ClearRadios({IDC_RADIO_TCPIP, IDC_RADIO_SERIAL, IDC_RADIO_USB, IDC_RADIO_LPT});
}

// USB detection is not there yet: these report that no printer device was
// found, no device opens, no registry value is read and nothing is allocated.
int CSetupDlg::ScanUsbDevices()
{
    // Returning 0 sends OnInstall to the device-arrival wait.
    return 0;
}

BOOL CSetupDlg::ProbeUsbSerialDevice(const CString &)
{
    return FALSE;
}

CString CSetupDlg::ReadRegistryString(HKEY, const CString &, const CString &)
{
    return CString();
}

void *CSetupDlg::AllocZeroed(size_t)
{
    return nullptr;
}
