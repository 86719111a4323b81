#include "CDeviceChangeNotification.h"

#include "CInstaller.h"
#include "SetupState.h"
#include "UsbRules.h"
#include "resource.h"

#include <cstddef>
#include <cstdlib>

namespace {

// GUID_DEVINTERFACE_USB_DEVICE: interfaces of USB devices.
constexpr GUID usbDeviceInterface = {
    0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

constexpr int updateUsbDriverTries = 3;

} // namespace

IMPLEMENT_DYNAMIC(CDeviceChangeNotification, CDialog)

BEGIN_MESSAGE_MAP(CDeviceChangeNotification, CDialog)
ON_MESSAGE(WM_DEVICECHANGE, &CDeviceChangeNotification::OnDeviceChangeMessage)
ON_BN_CLICKED(IDOK, &CDeviceChangeNotification::OnWaitOk)
END_MESSAGE_MAP()

CDeviceChangeNotification::CDeviceChangeNotification(CWnd *parent) : CDialog(IDD_DEVICE_CHANGE, parent) {}

CDeviceChangeNotification::~CDeviceChangeNotification() = default;

void CDeviceChangeNotification::DoDataExchange(CDataExchange *exchange)
{
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_WAIT_PROMPT, m_prompt);
}

BOOL CDeviceChangeNotification::OnInitDialog()
{
    CDialog::OnInitDialog();

    // One font for every wait the process opens.
    static CFont promptFont;
    if (!promptFont.GetSafeHandle())
        promptFont.CreatePointFont(100, "Verdana");
    m_prompt.SetFont(&promptFont, TRUE);
    m_prompt.SetWindowText(
        "Please connect and power ON the printer.\n\nThis will search and configure USB Port.");

    // A failed registration brings no arrival; only leaving ends the wait.
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = usbDeviceInterface;
    m_deviceNotify = RegisterDeviceNotificationA(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return TRUE;
}

LRESULT CDeviceChangeNotification::OnDeviceChangeMessage(WPARAM event, LPARAM data)
{
    const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(data);
    if (event == DBT_DEVICEARRIVAL && header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        OnDeviceArrival(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A *>(header), event);
    return 0;
}

void CDeviceChangeNotification::OnDeviceArrival(const DEV_BROADCAST_DEVICEINTERFACE_A *record, WPARAM)
{
    const CString interfaceName =
        broadcastInterfaceName(reinterpret_cast<const char *>(record), record->dbcc_size,
                               offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name));
    if (!namesPrinterDevice(interfaceName))
        return;

    CInstaller installer;
    if (m_deviceNotify) {
        UnregisterDeviceNotification(m_deviceNotify);
        m_deviceNotify = nullptr;
    }
    m_prompt.SetWindowText("\n  Driver installation is in progress... !!");
    // The window closes once this handler is back in the modal loop, after
    // the installation below.
    CDialog::OnOK();

    BeginWaitCursor();
    ++g_arrivalCount;
    if (g_usbDriverState == 1 && installer.CopyInf()) {
        bool updated = false;
        for (int attempt = 0; attempt < updateUsbDriverTries && !updated; ++attempt)
            updated = installer.UpdateUsbDriver() != 0;
        if (updated) {
            installer.InstallStatusMonitor();
            g_usbDriverState = 2;
        }
    }
    EndWaitCursor();
}

void CDeviceChangeNotification::OnWaitOk()
{
    if (g_arrivalCount <= 0)
        return;
    m_prompt.SetWindowText("Please wait...");
    Sleep(2000);
    CDialog::OnOK();
}

// Leaving the wait leaves the whole program: nothing more is installed.
void CDeviceChangeNotification::OnCancel()
{
    const int answer =
        MessageBox("Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?",
                   "NRX Series Printer Driver - Setup", MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES)
        std::exit(1);
}
