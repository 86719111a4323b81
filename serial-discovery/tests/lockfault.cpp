/*
 * Replaces the C library's flock, kill and unlink for the whole test program. Each replacement
 * finds the real function with dlsym and calls it. Hooks armed through the lockfault functions sit
 * in file-level globals until disarm clears them. The guard and pid hooks run once each: they are
 * taken out of their global before being called, so any flock or kill made inside a hook goes
 * straight through.
 */
#include "lockfault.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

std::function<void(const QByteArray &)> guardSwap;
pid_t pidCheckTarget = 0;
std::function<void()> pidCheckSwap;
int unlinkStallMicroseconds = 0;

// RTLD_NEXT finds the next definition after this program's own, which is the C library's, so the
// replacements below can call through without calling themselves.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// readlink does not add a terminating zero, so only the returned length is kept. On failure the
// result is empty; its base name cannot start with "guard.", so no hook fires.
QByteArray pathOf(int fd)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = readlink(link.constData(), target, sizeof target);
    return size > 0 ? QByteArray(target, int(size)) : QByteArray();
}

} // namespace

namespace lockfault {

void afterGuardFlock(std::function<void(const QByteArray &)> swap)
{
    guardSwap = std::move(swap);
}

void beforePidCheck(pid_t pid, std::function<void()> swap)
{
    pidCheckTarget = pid;
    pidCheckSwap = std::move(swap);
}

void stallBeforeUnlink(int microseconds)
{
    unlinkStallMicroseconds = microseconds;
}

void disarm()
{
    guardSwap = nullptr;
    pidCheckSwap = nullptr;
    pidCheckTarget = 0;
    unlinkStallMicroseconds = 0;
}

} // namespace lockfault

extern "C" int flock(int fd, int operation)
{
    static const auto real = next<int (*)(int, int)>("flock");
    const int result = real(fd, operation);
    // Only a successful lock with the LOCK_EX bit set counts, so LOCK_EX|LOCK_NB counts too, while
    // a shared lock or an unlock does not.
    if (result == 0 && (operation & LOCK_EX) && guardSwap) {
        const QByteArray path = pathOf(fd);
        if (baseName(path).startsWith("guard.")) {
            // The hook is cleared before it runs, so it fires once and a flock inside it is not
            // caught again.
            const auto swap = std::exchange(guardSwap, nullptr);
            swap(path);
        }
    }
    return result;
}

extern "C" int kill(pid_t pid, int signal)
{
    static const auto real = next<int (*)(pid_t, int)>("kill");
    // Signal 0 only asks whether the process exists, so only that check is caught; real signals to
    // the same pid pass untouched.
    if (signal == 0 && pidCheckSwap && pid == pidCheckTarget) {
        const auto swap = std::exchange(pidCheckSwap, nullptr);
        // The hook's own calls may change errno. Restoring errno means the caller sees only what
        // the real kill below sets.
        const int savedErrno = errno;
        swap();
        errno = savedErrno;
    }
    return real(pid, signal);
}

extern "C" int unlink(const char *path)
{
    static const auto real = next<int (*)(const char *)>("unlink");
    // Other files are removed at once; only base names starting with "LCK." wait, and each such
    // removal waits again.
    if (unlinkStallMicroseconds > 0 && baseName(QByteArray(path)).startsWith("LCK."))
        usleep(useconds_t(unlinkStallMicroseconds));
    return real(path);
}
