// Test-only stand-ins for flock, kill and unlink, linked into the lock test
// program: they force the moments at which another process or a slow machine
// could come between TTYLocker's steps. The program's own definitions take
// the place of the C library's for all of it, TTYLocker included; unarmed,
// each calls straight through.
#pragma once

#include <QByteArray>

#include <functional>
#include <sys/types.h>

namespace lockfault {

// Runs `swap` once, right after the next exclusive flock taken on a guard
// file (a file whose name starts with "guard."); it gets the guard's path.
void afterGuardFlock(std::function<void(const QByteArray &guardPath)> swap);

// Runs `swap` once, just before the next null signal to `pid` is sent.
void beforePidCheck(pid_t pid, std::function<void()> swap);

// Every removal of a lock file ("LCK." names) first waits this long, as a
// process that stalls between its check of a file and the removal.
void stallBeforeUnlink(int microseconds);

// Takes back whatever is armed.
void disarm();

} // namespace lockfault
