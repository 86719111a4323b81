// The application: one copy at a time, administrator rights, then the main
// setup dialog; the program ends when that dialog closes.
#pragma once

#include "afx/Afx.h"

class CSetupApp : public CWinApp {
public:
    CSetupApp();
    ~CSetupApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CSetupApp theApp;
