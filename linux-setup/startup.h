// Start-up of linux-setup after the application object exists.
#pragma once

#include <sys/types.h>

// Turns away a user who is not root (effectiveUserId != 0) with a warning;
// otherwise shows the main window and runs the event loop. Returns the exit
// status of the program.
int runSetup(uid_t effectiveUserId);
