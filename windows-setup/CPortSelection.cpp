/*
 * Runs the port-selection dialog. OnInitDialog fills the list box from the spooler's level-2 port
 * enumeration. A selection copies the entry's text into the edit box and its bare name into
 * g_selectedPort. OK checks the entry against g_portType, hides the dialog and runs one CInstaller
 * installation under a progress window. Create Port opens the network port dialog and then refills
 * the list, so FillPortList must work on a list that already has entries. The Cancel button, the
 * close box and an enumeration failure all go through the same exit question before the dialog
 * ends.
 */
#include "CPortSelection.h"

#include "AddNewTCPIPPort.h"
#include "CFileCopy.h"
#include "CInstaller.h"
#include "PortSelectionRules.h"
#include "SetupState.h"
#include "resource.h"

#include <cstdio>
#include <new>

namespace {

// Caption of both the enumeration-failure box and the exit question.
constexpr const char *portCaption = "NRX Printer Driver - Setup";
// Shown when OK or Configure finds no selection, or finds a port that the rules reject for
// g_portType.
constexpr const char *notSupported = "Port not supported";

} // namespace

BEGIN_MESSAGE_MAP(CPortSelection, CDialog)
ON_BN_CLICKED(IDC_PORT_OK, &CPortSelection::OnPortOk)
ON_LBN_SELCHANGE(IDC_PORT_LIST, &CPortSelection::OnSelChangePortList)
ON_BN_CLICKED(IDC_PORT_CANCEL, &CPortSelection::ForwardCancel)
ON_BN_CLICKED(IDC_CONFIGURE_PORT, &CPortSelection::OnConfigurePort)
ON_BN_CLICKED(IDC_CREATE_PORT, &CPortSelection::OnCreatePort)
ON_EN_CHANGE(IDC_CURRENT_PORT, &CPortSelection::OnCurrentPortChange)
END_MESSAGE_MAP()

CPortSelection::CPortSelection(CWnd *parent) : CDialog(IDD_PORT_SELECTION, parent) {}

CPortSelection::~CPortSelection() = default;

void CPortSelection::DoDataExchange(CDataExchange *exchange)
{
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_PORT_LIST, m_portList);
    DDX_Text(exchange, IDC_CURRENT_PORT, m_currentPort);
    DDX_Control(exchange, IDC_CURRENT_PORT, m_currentPortEdit);
}

BOOL CPortSelection::OnInitDialog()
{
    CDialog::OnInitDialog();
    // After a failed enumeration the dialog still opens, unless the user answers Yes to the exit
    // question.
    if (FillPortList() == 0)
        ReportEnumerationFailure("Unexpected error  occured while port enumeration.");
    // Create Port is offered only for the TCPIP port type, compared without regard to case.
    if (g_portType.CompareNoCase("TCPIP") != 0)
        GetDlgItem(IDC_CREATE_PORT)->ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CPortSelection::EnumeratePorts(BYTE *buffer, DWORD size, DWORD *needed, DWORD *returned)
{
    return EnumPortsA(nullptr, 2, buffer, size, needed, returned);
}

int CPortSelection::FillPortList()
{
    DWORD needed = 0;
    DWORD returned = 0;
    // Asking without a buffer normally fails with ERROR_INSUFFICIENT_BUFFER and reports the size.
    // A success here means there is nothing to list, so the list is cleared and stays empty.
    const BOOL empty = EnumeratePorts(nullptr, 0, &needed, &returned);
    if (!empty) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return 0;
        std::printf("Allocating a buffer of size %d", static_cast<int>(needed));
        std::fflush(stdout);
        // The buffer is allocated as raw bytes and freed as BYTE[] on every path below, so no
        // PORT_INFO_2A destructor is ever involved.
        m_portInfo = reinterpret_cast<PORT_INFO_2A *>(new (std::nothrow) BYTE[needed]);
        if (!m_portInfo) {
            std::printf("Can't get memory for new data buffer");
            std::fflush(stdout);
            return 0;
        }
        // If the second call fails, the buffer is freed and the list is left as it was before this
        // call.
        if (!EnumeratePorts(reinterpret_cast<BYTE *>(m_portInfo), needed, &needed, &returned)) {
            delete[] reinterpret_cast<BYTE *>(m_portInfo);
            m_portInfo = nullptr;
            return 0;
        }
    } else {
        returned = 0;
    }

    // A refill replaces the entries: the earlier ones would otherwise stay
    // behind the new enumeration and list every port twice. Without an
    // "LPT1:" the entry selected before stays selected when it is still
    // listed.
    const int previous = m_portList.GetCurSel();
    const CString previousPort = previous >= 0 ? m_portList.GetItemDataText(previous) : CString();
    // Frees every entry's port name too.
    m_portList.ResetContent();

    int reselect = -1;
    bool preselected = false;
    for (DWORD i = 0; i < returned; ++i) {
        const PORT_INFO_2A &port = m_portInfo[i];
        // A null port name is listed and stored as an empty text.
        const char *name = port.pPortName ? port.pPortName : "";
        const CString text = portEntryText(name, port.pDescription);
        // At position i: the list keeps the spooler's order although it has
        // the sort style.
        const int index = m_portList.InsertString(static_cast<int>(i), text);
        if (index < 0)
            continue;
        // The entry's own copy of the bare name, freed with the entry.
        m_portList.SetItemDataText(index, name);
        // The preselected port wins over the earlier selection: it also sets g_selectedPort and
        // enables OK. Restoring the earlier selection only brings back the highlight and the edit
        // text, and leaves g_selectedPort unchanged.
        if (isPreselectedPort(name)) {
            m_portList.SetCurSel(index);
            m_currentPort = text;
            g_selectedPort = name;
            GetDlgItem(IDC_PORT_OK)->EnableWindow(TRUE);
            preselected = true;
        } else if (!previousPort.IsEmpty() && previousPort == name) {
            reselect = index;
        }
    }
    if (!preselected && reselect >= 0) {
        m_portList.SetCurSel(reselect);
        m_portList.GetText(reselect, m_currentPort);
    }

    // The bare names were copied into the entries, so the spooler's buffer is not needed after the
    // loop.
    delete[] reinterpret_cast<BYTE *>(m_portInfo);
    m_portInfo = nullptr;
    // Writes m_currentPort back into the edit box.
    UpdateData(FALSE);
    return 1;
}

bool CPortSelection::SelectedEntry(CString &text, CString &portName) const
{
    const int selected = m_portList.GetCurSel();
    if (selected < 0)
        return false;
    m_portList.GetText(selected, text);
    portName = m_portList.GetItemDataText(selected);
    return true;
}

void CPortSelection::OnSelChangePortList()
{
    CString text;
    CString portName;
    if (!SelectedEntry(text, portName))
        return;
    m_currentPort = text;
    g_selectedPort = portName;
    UpdateData(FALSE);
    GetDlgItem(IDC_PORT_OK)->EnableWindow(TRUE);
}

void CPortSelection::OnPortOk()
{
    CString text;
    CString portName;
    // portName is not used here. The installation takes g_selectedPort, which the selection
    // handler or the preselection has set.
    if (!SelectedEntry(text, portName) || !installSupported(text, g_portType)) {
        AfxMessageBox(notSupported);
        return;
    }
    ShowWindow(SW_HIDE);

    // The progress window is modeless and lives only in this stack frame, so it is destroyed
    // before EndDialog.
    CFileCopy progress(nullptr, "Installing.......\n\nPlease wait");
    progress.Create(IDD_FILE_COPY);
    BeginWaitCursor();
    progress.ShowWindow(SW_SHOW);
    InstallOnPort(g_selectedPort);
    progress.ShowWindow(SW_HIDE);
    EndWaitCursor();
    progress.DestroyWindow();

    EndDialog(IDOK);
}

void CPortSelection::InstallOnDetectedPort()
{
    // The colon is added to the global itself, so every later reader of g_comPortName sees the
    // name with it.
    g_comPortName += ":";
    InstallOnPort(g_comPortName);
    EndWaitCursor();
}

void CPortSelection::InstallOnPort(const CString &port)
{
    // The installer window is never created; Install works from m_port alone.
    CInstaller installer;
    installer.m_port = port;
    installer.Install();
}

void CPortSelection::OnConfigurePort()
{
    CString text;
    CString portName;
    CString port;
    if (SelectedEntry(text, portName))
        port = portToConfigure(text, portName, g_portType);
    if (port.IsEmpty()) {
        AfxMessageBox(notSupported);
        return;
    }
    // ConfigurePortA takes a non-const name, hence GetBuffer. The spooler shows its own
    // configuration dialog, owned by this window.
    if (!ConfigurePortA(nullptr, m_hWnd, port.GetBuffer()))
        AfxMessageBox(
            "An error occurred during port configuration. The port may be in use or may not exist. ");
}

void CPortSelection::OnCreatePort()
{
    // The list is refilled whatever the dialog did, so a new port appears and the earlier
    // selection is kept where it is still listed.
    RunNetworkPortDialog();
    if (FillPortList() == 0)
        ReportEnumerationFailure("Unexpected error occured while port enumeration.");
}

// The one place where Create Port opens the network port dialog: without a
// parent, modally, its result not examined (its destructor stops discovery).
void CPortSelection::RunNetworkPortDialog()
{
    AddNewTCPIPPort dialog(nullptr);
    dialog.DoModal();
}

void CPortSelection::OnCurrentPortChange() {}

void CPortSelection::ReportEnumerationFailure(const char *text)
{
    // The OK/Cancel answer is not read; the exit question follows either way.
    MessageBox(text, portCaption, MB_OKCANCEL);
    if (AskExit())
        EndDialog(IDCANCEL);
}

bool CPortSelection::AskExit()
{
    return MessageBox(
               "Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?",
               portCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CPortSelection::ForwardCancel()
{
    OnCancel();
}

// Reached from the Cancel button through ForwardCancel and from the close box. Answering No keeps
// the dialog open.
void CPortSelection::OnCancel()
{
    if (AskExit())
        CDialog::OnCancel();
}

// Enter does nothing; only the OK button's handler ends the dialog.
void CPortSelection::OnOK() {}

// Escape does nothing here; Cancel and the close box ask.
BOOL CPortSelection::PreTranslateMessage(MSG *message)
{
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE)
        return TRUE;
    return CDialog::PreTranslateMessage(message);
}
