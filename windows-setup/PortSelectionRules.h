// Plain rules of the port-selection dialog, apart from any window so that
// tests can call them directly.
#pragma once

#include "afx/AfxString.h"

// A port list entry: "<name> (<description>)".
CString portEntryText(const char *name, const char *description);

// The entry that a fill selects by itself: the port named exactly "LPT1:".
bool isPreselectedPort(const char *name);

// OK installs on the selected entry when its text begins with "COM" or the
// port type is exactly "TCPIP", "LPT" or "UTP".
bool installSupported(const CString &entryText, const CString &portType);

// The port that "Configure Port" hands to the port monitor, empty when it
// handles none: with port type "COM", the entry's own port name when the
// entry text begins with "COM"; with any other type, the name in front of
// " (" when it has exactly three dots (a port named by an IPv4 address).
CString portToConfigure(const CString &entryText, const CString &portName, const CString &portType);
