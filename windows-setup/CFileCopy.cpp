#include "CFileCopy.h"

#include "SetupState.h"
#include "resource.h"

CFileCopy::CFileCopy(CWnd *parent, const CString &message) : CDialog(IDD_FILE_COPY, parent)
{
    g_progressText = message;
}

CFileCopy::~CFileCopy()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFileCopy::Create(UINT templateId, CWnd *parent)
{
    return CDialog::Create(templateId, parent);
}

void CFileCopy::DoDataExchange(CDataExchange *exchange)
{
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_PROGRESS_MESSAGE, m_message);
}

BOOL CFileCopy::OnInitDialog()
{
    CDialog::OnInitDialog();
    messageFont_.CreatePointFont(100, "Verdana");
    m_message.SetFont(&messageFont_, TRUE);
    m_message.SetWindowText(g_progressText);
    return TRUE;
}

// Neither Escape nor Enter closes a progress window.
BOOL CFileCopy::PreTranslateMessage(MSG *message)
{
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE)
        return TRUE;
    return CDialog::PreTranslateMessage(message);
}

void CFileCopy::OnOK() {}

// Staging of the package's files comes with the driver installation; until
// then nothing is copied.
void CFileCopy::PrepareDriverFiles() {}
