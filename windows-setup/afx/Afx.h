// Our small class library on the Win32 API (ANSI functions): application
// object, windows and dialogs with message maps and data exchange, controls,
// GDI objects, text, worker threads and message boxes. See README.md.
#pragma once

#include "AfxWin32.h"

#include "AfxApp.h"
#include "AfxControls.h"
#include "AfxDialog.h"
#include "AfxGdi.h"
#include "AfxMessageMap.h"
#include "AfxString.h"
#include "AfxThread.h"
#include "AfxWnd.h"
