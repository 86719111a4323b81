// Shared helpers of the linux-setup tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>

namespace testsupport {

// What a message box showed before the test answered it.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Waits (from the event loop) for the next modal message box, notes what it
// shows and presses button. Keeps looking until a box appears, so it also
// catches boxes opened inside a slot that runs later. whileShown runs while
// the box is still up.
inline void answerNextBox(QMessageBox::StandardButton button, SeenBox *seen,
                          std::function<void()> whileShown = {})
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, seen, whileShown]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        if (whileShown)
            whileShown();
        box->button(button)->click();
    });
    poll->start();
}

// True when the process has a network namespace of its own whose only
// addresses are loopback and the test network 203.0.113.0/24. The port
// dialog broadcasts as soon as it exists, so no test may open it anywhere
// else.
bool inOwnNetworkNamespace();
// Same for the mount namespace: the USB preparation writes below /etc.
bool inOwnMountNamespace();
// True under umockdev-wrapper. The port dialog's serial enumerator reads
// udev, so tests that open the dialog run on a testbed (MockTestbed) of
// their own, never on the machine's devices.
bool underUdevMock();

// Top-level widgets of class T that are visible now.
template <typename T> QList<T *> visibleTopLevels()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *typed = qobject_cast<T *>(widget); typed && typed->isVisible())
            found.append(typed);
    }
    return found;
}

} // namespace testsupport
