// The rules of the network printer tools dialog: port texts, the reply line
// of the selected printer and the IP settings fields.
#include "tcprules.h"

#include <QTest>

#include <optional>

// Registers std::optional<QString> as a metatype so it can serve as a QTest data column and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A complete reply line in the printer's key layout; the first port row and the first settings row
// both use it, so changing it changes two expectations.
const QByteArray reply = "MAC:001A2B3C4D5E;DHCP:0;DTIMEOUT:30;IP:203.0.113.10;SUBNETWORK:255.255.255.0;"
                         "GATEWAY:203.0.113.1;PRNPORT:9100;";

// Gives an empty optional of exactly the column's type, so that streaming it into a row matches
// the column declared with addColumn.
std::optional<QString> none()
{
    return std::nullopt;
}

// Wraps a literal as a present optional, so an expected empty text ("") stays distinct from no
// port at all.
std::optional<QString> text(const char *value)
{
    return QString::fromLatin1(value);
}

} // namespace

class TcpRulesTest : public QObject {
    Q_OBJECT

private slots:
    void portText_data();
    void portText();
    void chosenReplyLine_data();
    void chosenReplyLine();
    void ipSettings_data();
    void ipSettings();
};

// The port rows show that only the first line is read, and only if it contains DHCP; the text
// after "PRNPORT:" then loses every ';' up to the end of that line.
void TcpRulesTest::portText_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<std::optional<QString>>("port");

    QTest::newRow("one reply") << reply << text("9100");
    // The key is present with nothing after it, so the result is an empty text, not none.
    QTest::newRow("empty value") << QByteArray("MAC:1;DHCP:0;IP:203.0.113.10;PRNPORT:;") << text("");
    // "91;00;;" loses all three ';' and becomes 9100, and nothing after the newline is kept.
    QTest::newRow("every ';' after the key goes")
        << QByteArray("DHCP:0;PRNPORT:91;00;;\nsecond") << text("9100");
    // The second line's port 4000 is ignored, and the '\r' before the newline does not end up in
    // 9100.
    QTest::newRow("first line only, its carriage return dropped")
        << QByteArray("DHCP:0;PRNPORT:9100;\r\nDHCP:0;PRNPORT:4000;") << text("9100");
    // The full reply follows on the second line but still gives none, because the first line,
    // "hello", has no DHCP.
    QTest::newRow("first line without DHCP") << QByteArray("hello\n" + reply) << none();
    QTest::newRow("no port field") << QByteArray("MAC:1;DHCP:0;IP:203.0.113.10;") << none();
    // A key at offset 0 is not found even though DHCP follows, so the expected result is none.
    QTest::newRow("key at the very start is not searched") << QByteArray("PRNPORT:9100;DHCP:0;") << none();
    // From offset 1 onwards the key is found; "77;DHCP" loses its ';' and keeps the rest, giving
    // 77DHCP.
    QTest::newRow("key directly after the first character")
        << QByteArray("xPRNPORT:77;DHCP") << text("77DHCP");
    QTest::newRow("own probe") << QByteArray("B[]G") << none();
}

void TcpRulesTest::portText()
{
    QFETCH(QByteArray, datagram);
    QFETCH(std::optional<QString>, port);
    QCOMPARE(tcprules::portText(datagram), port);
}

// The line rows expect a plain substring match of the selected text against each line, with no
// field or word boundaries.
void TcpRulesTest::chosenReplyLine_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<std::optional<QString>>("line");

    QTest::newRow("the selected printer's line")
        << QByteArray("IP:10.0.0.1;\nIP:10.0.0.2;") << "10.0.0.2" << text("IP:10.0.0.2;");
    QTest::newRow("a longer address holds the selected one")
        << QByteArray("IP:10.0.0.1;\nIP:10.0.0.12;") << "10.0.0.1" << text("IP:10.0.0.12;");
    QTest::newRow("the selected address as gateway")
        << QByteArray("IP:10.0.0.1;GATEWAY:10.0.0.9\nIP:10.0.0.7;GATEWAY:10.0.0.1;x") << "10.0.0.1"
        << text("IP:10.0.0.7;GATEWAY:10.0.0.1;x");
    QTest::newRow("no line names it") << QByteArray("IP:10.0.0.2;") << "10.0.0.1" << none();
    // An empty selection is contained in every line, and the last line wins; after a trailing
    // newline that is the empty line.
    QTest::newRow("empty selection takes the last line, even an empty one")
        << QByteArray("IP:10.0.0.2;\n") << "" << text("");
    QTest::newRow("empty selection and the own probe") << QByteArray("B[]G") << "" << text("B[]G");
    QTest::newRow("bytes after a zero byte are no line")
        << QByteArray("IP:10.0.0.2;\0\nIP:10.0.0.3;", 26) << "10.0.0.3" << none();
    QTest::newRow("compared case-sensitively") << QByteArray("ip:Printer") << "printer" << none();
}

void TcpRulesTest::chosenReplyLine()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, selected);
    QFETCH(std::optional<QString>, line);
    QCOMPARE(tcprules::chosenReplyLine(datagram, selected), line);
}

// Expected fields, in the order ip, mask, gateway, MAC text, as compared in ipSettings().
void TcpRulesTest::ipSettings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("the reply layout")
        << QString::fromLatin1(reply)
        << QStringList{"203.0.113.10", "255.255.255.0", "203.0.113.1", "001A2B3C4D5E"};
    QTest::newRow("MAC text with blanks, empty gateway")
        << "MAC:00 1a 2B 3c 4D 5e;DHCP:1;IP:10.0.0.9;SUBNETWORK:255.0.0.0;GATEWAY:;PRNPORT:9100;"
        << QStringList{"10.0.0.9", "255.0.0.0", "", "00 1a 2B 3c 4D 5e"};
    // Values are found by key, not by position, so a reordered line gives the same four fields.
    QTest::newRow("fields in another order still pair up")
        << "IP:10.0.0.9;SUBNETWORK:255.0.0.0;GATEWAY:10.0.0.1;PRNPORT:1;MAC:0A0B0C0D0E0F;DHCP:0;"
        << QStringList{"10.0.0.9", "255.0.0.0", "10.0.0.1", "0A0B0C0D0E0F"};
    QTest::newRow("a line without the keys shows nothing") << "B[]G" << QStringList{"", "", "", ""};
    // Lower-case keys still split the line into parts, but none of them matches an upper-case key,
    // so all four fields stay empty.
    QTest::newRow("lower-case keys cut the parts but name no field")
        << "mac:1;dhcp:0;ip:10.0.0.9;subnetwork:255.0.0.0;gateway:10.0.0.1;prnport:1;"
        << QStringList{"", "", "", ""};
    // Only the missing key's field is empty; the gateway and the MAC are still found.
    QTest::newRow("no subnet key: no mask, the rest stays")
        << "MAC:0A0B0C0D0E0F;DHCP:0;IP:10.0.0.9;GATEWAY:10.0.0.1;PRNPORT:1;"
        << QStringList{"", "", "10.0.0.1", "0A0B0C0D0E0F"};
}

void TcpRulesTest::ipSettings()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    // The settings are built from the parts that replyParts makes of the line, so these rows test
    // both functions together.
    const tcprules::IpSettings settings = tcprules::ipSettings(tcprules::replyParts(line));
    QCOMPARE((QStringList{settings.ip, settings.mask, settings.gateway, settings.macText}), fields);
}

// No QApplication is created, because these rules are plain functions with no widgets or event
// loop.
QTEST_APPLESS_MAIN(TcpRulesTest)
#include "tst_tcprules.moc"
