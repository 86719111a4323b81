// Any datagram through every reply reader of both programs.
#include "printerprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace printerprotocol;

// The bytes pass through both reply readers. Each text must be no longer than its input, Linux
// fields must never contain the '#' that replyField uses as a marker, and Windows fields must
// never contain ';'. targetMac and isConfigAck run only to catch crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text = replyText(data, size);
    if (text.size() > size)
        std::abort();
    const std::string record = replyRecord(text);
    if (record.size() > text.size())
        std::abort();
    // Each key is paired with the key that follows it, exactly as the Linux settings fields read
    // them.
    const std::pair<const char *, const char *> linuxPairs[] = {
        {"IP:", ";SUBNETWORK"}, {"SUBNETWORK:", ";GATEWAY:"}, {"GATEWAY:", ";PRNPORT"}, {"MAC:", ";DHCP"}};
    for (const auto &[key, following] : linuxPairs) {
        const std::string field = replyField(record, key, following);
        if (field.find('#') != std::string::npos)
            std::abort();
        (void)targetMac(field);
    }
    const std::string windowsText = windowsReplyText(data, size);
    for (const char *key : {ipKey, printPortKey, subnetKey, gatewayKey, dhcpKey, dhcpTimeoutKey, macKey}) {
        const auto field = windowsReplyField(windowsText, key);
        if (field && field->find(';') != std::string::npos)
            std::abort();
    }
    (void)isConfigAck(text);
    return 0;
}
