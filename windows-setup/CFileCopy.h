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

    // Stages the driver package for the running Windows.
    void PrepareDriverFiles();

    CStatic m_message;

protected:
    void DoDataExchange(CDataExchange *exchange) override;
    BOOL PreTranslateMessage(MSG *message) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CFont messageFont_;
};
