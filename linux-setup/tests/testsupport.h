// Shared helpers of the linux-setup tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

class QListWidget;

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
// catches boxes opened inside a slot that runs later, but gives up after
// giveUpMs or when the test case (function and data row) that asked has
// ended: a case whose box never came cannot answer a later case's box.
// whileShown runs while the box is still up.
// The running test function and data row, empty outside a test case.
inline QByteArray currentTestCase()
{
    return QByteArray(QTest::currentTestFunction()) + '/' + QByteArray(QTest::currentDataTag());
}

inline void answerNextBox(QMessageBox::StandardButton button, SeenBox *seen,
                          std::function<void()> whileShown = {}, int giveUpMs = 15000)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QElapsedTimer *waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QObject::destroyed, [waited]() { delete waited; });
    const QByteArray askingCase = currentTestCase();
    QObject::connect(poll, &QTimer::timeout, poll, [=]() {
        if (waited->hasExpired(giveUpMs) || currentTestCase() != askingCase) {
            poll->stop();
            poll->deleteLater();
            return;
        }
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
// True when the path is the mount point of an overlay in this namespace
// (mountns-run.sh puts one over /etc and one over /usr).
bool overlayMountedAt(const QByteArray &mountPoint);
// True under umockdev-wrapper. The port dialog's serial enumerator reads
// udev, so tests that open the dialog run on a testbed (MockTestbed) of
// their own, never on the machine's devices.
bool underUdevMock();

// What a form shows for a widget: the title of a window or group box, the
// text of a label, button or line edit, the plain text of a text edit, the
// tab texts of a tab widget (joined by "|"); empty for other widgets.
QString shownText(const QWidget *widget);

// One row of a form table: the widget with this object name (the window's
// own name for the window) has this class and shows this text; its size is
// checked when given (widgets placed by a layout have none fixed).
struct FormRow {
    QString objectName;
    QString className;
    QString text;
    QSize size;
};

// The data of a form table test: one named row per entry.
void addFormRows(const QList<FormRow> &rows);
// Checks the current row of that table against the form of window.
void checkFormRow(QWidget *window);

// The texts of a list widget's entries, top to bottom.
QStringList entriesOf(const QListWidget *list);

// The content of a file; "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

// Writes content to path (replacing what was there), made executable when
// asked (stand-ins for commands). False when that fails.
bool writeFile(const QString &path, const QByteArray &content, bool executable = false);

// Collects the debug lines (the program's trace) written while it exists;
// every message still reaches the handler that was there before. One at a
// time: install it inside the test run, after QtTest has its own handler.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    QStringList lines;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler previousHandler;
};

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
