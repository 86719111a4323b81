// The three forms of the network printer tools: every widget's name, class,
// parent and text, and the sizes, icons, fonts, palette and style sheets the
// windows are built with. Built on plain dialogs: nothing is sent.
#include "ui_printerstatus.h"
#include "ui_status.h"
#include "ui_tcp.h"

#include <QTest>

namespace {

// Returns the text a person would read for the widget kinds in the table: label or button text,
// group box title, line edit text, or the combo box's current entry. Any other class, such as a
// splitter, yields an empty string, which is why splitter rows expect "".
QString textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    // The QAbstractButton cast matches QPushButton and every other button subclass, so all buttons
    // share this branch.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    // Only the current entry counts, so a combo box with no items gives an empty string, as the
    // ip_address and port_number rows expect.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    return QString();
}

} // namespace

// Holds three dialogs that are built once and shared by every test function. The data-driven tests
// pass a dialog pointer in each row, so one test body can check all three forms.
class TcpFormsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void widgets_data();
    void widgets();
    void windows_data();
    void windows();
    void statusPanelLooks();
    void toolsAndIpSettingsDetails();

private:
    // The widgets that setupUi creates are children of these dialogs. They live as long as the
    // test object, so the dialog pointers stored in data rows stay valid while the rows run.
    QDialog tools, ipSettings, panel;
    // Each Ui struct holds pointers into its own dialog, and only setupUi fills them.
    Ui_Tcp toolsUi;
    Ui_status ipUi;
    Ui_PrinterStatus panelUi;
};

// Runs once before any test. Without it the Ui pointers stay unset and findChildren finds nothing.
void TcpFormsTest::initTestCase()
{
    toolsUi.setupUi(&tools);
    ipUi.setupUi(&ipSettings);
    panelUi.setupUi(&panel);
}

// Adds one row per expected widget. The row tag is "<form objectName> <widget name>", and
// widgets() reads the name back out of that tag, since there is no name column.
void TcpFormsTest::widgets_data()
{
    QTest::addColumn<QDialog *>("form");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");

    // The same name, such as "label" or "groupBox", appears in more than one form, so each row
    // carries its form as well as its name.
    const struct {
        QDialog *form;
        const char *name, *className, *parent, *text;
    } rows[] = {
        {&tools, "Btn_ipsettings", "QPushButton", "Tcp", "Printer New IP Settings"},
        {&tools, "Btnok", "QPushButton", "Tcp", "OK"},
        {&tools, "btn_cancel", "QPushButton", "Tcp", "Cancel"},
        {&tools, "Btn_testpage", "QPushButton", "Tcp", "Self Test Page"},
        {&tools, "splitter", "QSplitter", "Tcp", ""},
        {&tools, "label", "QLabel", "splitter", "IP Address"},
        {&tools, "ip_address", "QComboBox", "splitter", ""},
        {&tools, "splitter_2", "QSplitter", "Tcp", ""},
        {&tools, "label_2", "QLabel", "splitter_2", "PORT:"},
        {&tools, "port_number", "QComboBox", "splitter_2", ""},
        {&tools, "Btn_status", "QPushButton", "Tcp", "Printer Status"},
        {&tools, "msg_notfound", "QLabel", "Tcp", ""},

        {&ipSettings, "groupBox", "QGroupBox", "status", "Fix IP Address"},
        {&ipSettings, "label", "QLabel", "groupBox", "IP Address:"},
        {&ipSettings, "ip_set", "QLineEdit", "groupBox", ""},
        {&ipSettings, "label_2", "QLabel", "groupBox", "Subnet Mask: "},
        {&ipSettings, "Msk_set", "QLineEdit", "groupBox", ""},
        {&ipSettings, "label_3", "QLabel", "groupBox", "Gateway Address:"},
        {&ipSettings, "Gateway_set", "QLineEdit", "groupBox", ""},
        {&ipSettings, "lineEdit", "QLineEdit", "groupBox", ""},
        {&ipSettings, "btn_setpara", "QPushButton", "status", "Set Parameters"},
        {&ipSettings, "btn_reject", "QPushButton", "status", "Return"},
        {&ipSettings, "msg_display", "QLabel", "status", ""},

        {&panel, "groupBox", "QGroupBox", "PrinterStatus", ""},
        {&panel, "label", "QLabel", "groupBox", "Status List Of Printer"},
        {&panel, "groupBox_2", "QGroupBox", "PrinterStatus", ""},
        {&panel, "splitter_2", "QSplitter", "groupBox_2", ""},
        {&panel, "label_7", "QLabel", "splitter_2", "Printer is Offline"},
        {&panel, "label_8", "QLabel", "splitter_2", "Cover is Open"},
        {&panel, "label_9", "QLabel", "splitter_2", "Cutter is error"},
        {&panel, "label_10", "QLabel", "splitter_2", "Paper is near end"},
        {&panel, "label_11", "QLabel", "splitter_2", "Automatically restorable error"},
        {&panel, "splitter", "QSplitter", "groupBox_2", ""},
        {&panel, "p_offline", "QLabel", "splitter", ""},
        {&panel, "c_open", "QLabel", "splitter", ""},
        {&panel, "C_error", "QLabel", "splitter", ""},
        {&panel, "P_end", "QLabel", "splitter", ""},
        {&panel, "A_resError", "QLabel", "splitter", ""},
        {&panel, "groupBox_3", "QGroupBox", "PrinterStatus", ""},
        {&panel, "splitter_3", "QSplitter", "groupBox_3", ""},
        {&panel, "P_end_2", "QLabel", "splitter_3", ""},
        {&panel, "D_open", "QLabel", "splitter_3", ""},
        {&panel, "feed_btn", "QLabel", "splitter_3", ""},
        {&panel, "P_busy", "QLabel", "splitter_3", ""},
        {&panel, "un_error", "QLabel", "splitter_3", ""},
        {&panel, "splitter_4", "QSplitter", "groupBox_3", ""},
        {&panel, "label_22", "QLabel", "splitter_4", "Paper is end"},
        {&panel, "label_23", "QLabel", "splitter_4", "Cash Drawer is open"},
        {&panel, "label_24", "QLabel", "splitter_4", "Running feed button"},
        {&panel, "label_25", "QLabel", "splitter_4", "Printer is busy"},
        {&panel, "label_26", "QLabel", "splitter_4", "Unstorable error"},
        {&panel, "pushButton_2", "QPushButton", "PrinterStatus", "Cancel"},
    };
    // For example, the tools row for "label" gets the tag "Tcp label", because the rows give the
    // tools dialog's name as "Tcp".
    for (const auto &row : rows)
        QTest::addRow("%s %s", qPrintable(row.form->objectName()), row.name)
            << row.form << QString::fromLatin1(row.className) << QString::fromLatin1(row.parent)
            << QString::fromLatin1(row.text);
}

void TcpFormsTest::widgets()
{
    QFETCH(QDialog *, form);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);
    // section(' ', 1) returns the field after the first space, so "Tcp label" gives "label". If a
    // form name contained a space, this would pick the wrong field.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1);
    // findChildren searches recursively, so widgets nested inside splitters and group boxes are
    // found. Requiring exactly one match rejects a name that is used twice within one form.
    const QList<QWidget *> found = form->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.first();
    // className() reports the most-derived class, so a subclass of the expected class fails this
    // compare.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // parentWidget() is the direct parent, so a label placed inside a splitter must name that
    // splitter, not the dialog.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(textOf(widget), text);
}

// Gives each dialog's expected window title and starting size in pixels.
void TcpFormsTest::windows_data()
{
    QTest::addColumn<QDialog *>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::newRow("tools") << &tools << "TCP/IP Settings" << QSize(452, 280);
    QTest::newRow("IP settings") << &ipSettings << "Printer new IP Settings" << QSize(428, 255);
    QTest::newRow("status panel") << &panel << "Check Printer Status" << QSize(582, 449);
}

void TcpFormsTest::windows()
{
    QFETCH(QDialog *, form);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->size(), size);
    // Each window must have some icon set; which icon it is does not matter.
    QVERIFY(!form->windowIcon().isNull());
    // Sizes are set once and not fixed.
    QVERIFY(form->maximumSize() != size);
}

// Checks the status panel's fonts, colours, indicator styling and the geometry of its splitter
// columns.
void TcpFormsTest::statusPanelLooks()
{
    QCOMPARE(panelUi.groupBox->font().pointSize(), 15);
    QVERIFY(panelUi.groupBox->font().bold());
    QVERIFY(panelUi.label->font().bold());
    const QPalette palette = panelUi.label->palette();
    // The heading's text colour is red in the active and inactive groups and grey in the disabled
    // group.
    QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(159, 158, 158));
    QVERIFY(!panelUi.label->hasScaledContents());
    QVERIFY(!panelUi.label->wordWrap());

    // QVERIFY2 adds the label's object name to the failure message, so the failing caption is
    // named.
    for (QLabel *caption :
         {panelUi.label_7, panelUi.label_8, panelUi.label_9, panelUi.label_10, panelUi.label_11,
          panelUi.label_22, panelUi.label_23, panelUi.label_24, panelUi.label_25, panelUi.label_26})
        QVERIFY2(caption->font().bold(), qPrintable(caption->objectName()));
    // Covers ten indicator labels, five in each box; each must carry exactly this green style
    // sheet and a box frame.
    for (QLabel *indicator :
         {panelUi.p_offline, panelUi.c_open, panelUi.C_error, panelUi.P_end, panelUi.A_resError,
          panelUi.P_end_2, panelUi.D_open, panelUi.feed_btn, panelUi.P_busy, panelUi.un_error}) {
        QCOMPARE(indicator->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
        QCOMPARE(indicator->frameShape(), QFrame::Box);
    }
    // Only p_offline is checked for autoFillBackground being off; the green colour comes from the
    // style sheet, not the palette.
    QVERIFY(!panelUi.p_offline->autoFillBackground());
    for (QSplitter *column : {panelUi.splitter, panelUi.splitter_2, panelUi.splitter_3, panelUi.splitter_4})
        QCOMPARE(column->orientation(), Qt::Vertical);
    // Indicators stand left of their captions, 51 pixels wide.
    QCOMPARE(panelUi.splitter->width(), 51);
    QCOMPARE(panelUi.splitter_3->width(), 51);
    // x() is measured within the parent, and each compared pair shares groupBox_2 or groupBox_3,
    // so comparing their positions is meaningful.
    QVERIFY(panelUi.splitter->x() < panelUi.splitter_2->x());
    QVERIFY(panelUi.splitter_3->x() < panelUi.splitter_4->x());
    // The three boxes were raised in order, the heading box first.
    const QObjectList order = panel.children();
    QVERIFY(order.indexOf(panelUi.groupBox) < order.indexOf(panelUi.groupBox_2));
    QVERIFY(order.indexOf(panelUi.groupBox_2) < order.indexOf(panelUi.groupBox_3));
    QCOMPARE(order.last(), panelUi.groupBox_3);
}

void TcpFormsTest::toolsAndIpSettingsDetails()
{
    // The IP address combo has a minimum width of 166 and is not editable, so only listed entries
    // can be picked.
    QCOMPARE(toolsUi.ip_address->minimumWidth(), 166);
    QVERIFY(!toolsUi.ip_address->isEditable());
    QCOMPARE(toolsUi.splitter->orientation(), Qt::Horizontal);
    QCOMPARE(toolsUi.splitter_2->orientation(), Qt::Horizontal);
    // The extra line edit in the IP form must carry the hidden-text input hint.
    QVERIFY(ipUi.lineEdit->inputMethodHints().testFlag(Qt::ImhHiddenText));
}

// QTEST_MAIN creates the application object that widgets need and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TcpFormsTest)
#include "tst_tcpforms.moc"
