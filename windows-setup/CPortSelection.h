// The port-selection dialog: lists the spooler's ports and installs the
// printer on the chosen one. Also installs on the COM port of a detected USB
// printer without showing itself.
#pragma once

#include "afx/Afx.h"

class CPortSelection : public CDialog {
public:
    explicit CPortSelection(CWnd *parent = nullptr);
    ~CPortSelection() override;

    void InstallOnDetectedPort();
};
