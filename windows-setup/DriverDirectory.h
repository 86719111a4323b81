// The spooler's printer-driver directory, asked for by the staging and by
// the installer alike.
#pragma once

#include "afx/AfxWin32.h"

// Fills `directory` (a heap buffer of new[], released first when set) with
// the local spooler's driver directory for this process's environment,
// without a trailing separator. 1 on success; 0 when the spooler cannot
// answer or there is no memory, and then `directory` is null. The size
// asked for and a failed allocation are written to standard output.
int readDriverDirectory(char *&directory);
