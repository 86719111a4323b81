/*
 * Shows a progress window that neither Escape nor Enter closes, and stages the driver package into
 * the spooler's driver directories. The message passes through g_progressText, so every window
 * opened after construction shows it. PrepareDriverFiles reads the driver directory into
 * m_driverDir and then runs StageForOs. StageForOs lets stagingChoice pick an architecture and
 * whether to wildcard-copy the current folder's driver files as well. StageDriverFiles records the
 * x64 targets in globals that CopyUnidrvFiles later reads, so an x64 staging must come first.
 */
#include "CFileCopy.h"

#include "DriverDirectory.h"
#include "InstallerRules.h"
#include "SetupRules.h"
#include "SetupState.h"
#include "resource.h"

#include <setupapi.h>
#include <shellapi.h>

#include <string>

CFileCopy::CFileCopy(CWnd *parent, const CString &message) : CDialog(IDD_FILE_COPY, parent)
{
    g_progressText = message;
}

CFileCopy::~CFileCopy()
{
    // Destroys the window only when Create made one; m_driverDir belongs to this object and is
    // freed with it.
    if (m_hWnd)
        DestroyWindow();
    delete[] m_driverDir;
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
    // Point sizes are in tenths, so 100 means 10 points.
    messageFont_.CreatePointFont(100, "Verdana");
    m_message.SetFont(&messageFont_, TRUE);
    m_message.SetWindowText(g_progressText);
    return TRUE;
}

// Neither Escape nor Enter closes a progress window.
BOOL CFileCopy::PreTranslateMessage(MSG *message)
{
    // Only Escape is caught here; Enter reaches the empty OnOK and does nothing.
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE)
        return TRUE;
    return CDialog::PreTranslateMessage(message);
}

void CFileCopy::OnOK() {}

void CFileCopy::PrepareDriverFiles()
{
    BeginWaitCursor();
    // Staging runs only when the driver directory was read.
    if (GetDriverDirectory())
        StageForOs();
    EndWaitCursor();
}

int CFileCopy::GetDriverDirectory()
{
    return readDriverDirectory(m_driverDir);
}

int CFileCopy::StageForOs()
{
    const StagingChoice choice = stagingChoice(g_osName, g_is64);
    StageDriverFiles(choice.architecture);
    if (!choice.wildcardCopy)
        return 1;

    // Relative patterns: the driver files of the current folder. Both lists
    // end with two NULs.
    static const char patterns[] = "*.GPD\0*.DLL\0*.INF\0*.HLP\0*.EXE\0";
    // The appended NUL plus the string's own terminator give the double NUL the shell expects.
    const std::string target = std::string(m_driverDir) + '\0';
    SHFILEOPSTRUCTA copy{};
    copy.wFunc = FO_COPY;
    copy.pFrom = patterns;
    copy.pTo = target.c_str();
    copy.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    BeginWaitCursor();
    SHFileOperationA(&copy);
    // Any nonzero last error after the wildcard copy runs the staging of the same architecture
    // again; the result is 1 either way.
    const DWORD error = GetLastError();
    EndWaitCursor();
    if (error != 0)
        StageDriverFiles(choice.architecture);
    return 1;
}

void CFileCopy::StageDriverFiles(int architecture)
{
    char modulePath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
    const CString sourceFolder = stagingSourceFolder(programFolder(modulePath), architecture);
    const StagingTargets targets = stagingTargets(architecture, m_driverDir);
    // Only architecture 0 records its targets, which CopyUnidrvFiles reads when g_is64 is 1.
    if (architecture == 0) {
        g_x64DriverDir = targets.first;
        g_x64DriverDir3 = targets.second;
    }
    g_sourceDir = sourceFolder;

    for (const FileCopy &file : packageFileCopies(architecture, sourceFolder, targets))
        CopyFileA(file.from, file.to, FALSE);
    CopyUnidrvFiles();

    const CString setupInf = sourceFolder + packageSetupInf(architecture);
    // Registers only the INF's catalog; no INF is copied.
    SetupCopyOEMInfA(setupInf, setupInf, SPOST_NONE, SP_COPY_OEMINF_CATALOG_ONLY, nullptr, 0, nullptr,
                     nullptr);
}

void CFileCopy::CopyUnidrvFiles()
{
    const StagingTargets targets =
        g_is64 == 1 ? StagingTargets{g_x64DriverDir, g_x64DriverDir3} : stagingTargets(1, CString());
    for (const FileCopy &file : coreFileCopies(g_sourceDir, targets))
        CopyFileA(file.from, file.to, FALSE);
}
