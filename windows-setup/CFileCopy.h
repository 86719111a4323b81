// The progress window (a modeless dialog with a product picture and a
// message, which the user cannot close) and the driver package staging.
#pragma once

#include "afx/Afx.h"

class CFileCopy : public CDialog {
public:
    // No window yet; `message` becomes the text of every progress window
    // that opens from now on.
    CFileCopy(CWnd *parent, const CString &message);
    ~CFileCopy() override;

    BOOL Create(UINT templateId, CWnd *parent = nullptr) override;

    // Stages the driver package for the running Windows (g_is64, g_osName):
    // copies the package files and the universal driver's core files into
    // the spooler's driver directories and registers the setup INF's
    // catalog. Failures are silent; every copy is tried.
    void PrepareDriverFiles();
    // 1 when m_driverDir holds the spooler's driver directory, else 0.
    int GetDriverDirectory();
    // Runs the staging that suits the running Windows; returns 1.
    int StageForOs();
    // Copies the package files of an architecture (1 = x86, 0 = x64) to
    // their three targets, then the core files, then registers the setup
    // INF's catalog.
    void StageDriverFiles(int architecture);
    // Copies the core files to the two spooler directories.
    void CopyUnidrvFiles();

    char *m_driverDir = nullptr;
    CStatic m_message;

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL PreTranslateMessage(MSG *message) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CFont messageFont_;
};
