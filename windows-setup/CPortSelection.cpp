#include "CPortSelection.h"

#include "resource.h"

CPortSelection::CPortSelection(CWnd *parent) : CDialog(IDD_PORT_SELECTION, parent) {}

CPortSelection::~CPortSelection() = default;

// The port list and the installation come with the port-selection change;
// until then the dialog only opens and closes.
void CPortSelection::InstallOnDetectedPort() {}
