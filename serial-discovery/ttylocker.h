// UUCP-style lock files of serial lines: tells whether a device is held by a
// live process, and takes and drops such a lock for this process.
#pragma once

#include <QString>
#include <QStringList>

class TTYLocker {
public:
    TTYLocker();
    ~TTYLocker();

    void setDeviceName(const QString &name);

    // True when a lock file of the device names a live process; *byCurrPid
    // then tells whether that process is this one.
    bool locked(bool *byCurrPid) const;
    bool lock() const;
    bool unlock() const;

    // 0: no such process, 1: another live process, 2: this process,
    // 3: the check failed for another reason.
    int checkPid(int pid) const;
    QString shortName() const;
    QString getFirstSharedLockDir() const;
    QString getLockFileInNamedForm() const;
    QString getLockFileInNumericForm() const;

private:
    bool m_locked(bool *byCurrPid) const;
    bool m_lock() const;
    bool m_unlock() const;

    QString deviceName;
    QStringList lockDirList;
};
