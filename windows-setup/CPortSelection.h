// The port-selection dialog: is to list the spooler's ports and install the
// printer on the chosen one, and to install on the COM port of a detected USB
// printer without showing itself. Today it only opens and closes, and
// InstallOnDetectedPort does nothing.
#pragma once

#include "afx/Afx.h"

class CPortSelection : public CDialog {
public:
    explicit CPortSelection(CWnd *parent = nullptr);
    ~CPortSelection() override;

    void InstallOnDetectedPort();
};
