// The input record of the Standard TCP/IP port monitor's "AddPort" command,
// laid out as the spooler documents it (964 bytes). mingw-w64 has no header
// for it.
#pragma once

#include "afx/AfxWin32.h"

#include <cstddef>

constexpr int portNameChars = 64;      // 63 characters and the terminator
constexpr int networkNameChars = 49;   // 48
constexpr int snmpCommunityChars = 33; // 32
constexpr int queueNameChars = 33;     // 32
constexpr int ipAddressTextChars = 16; // 15

constexpr DWORD portDataVersion = 1;
constexpr DWORD rawTcpProtocol = 1; // PROTOCOL_RAWTCP_TYPE

struct PortData1 {
    WCHAR sztPortName[portNameChars];
    DWORD dwVersion;
    DWORD dwProtocol;
    DWORD cbSize;
    DWORD dwReserved;
    WCHAR sztHostAddress[networkNameChars];
    WCHAR sztSNMPCommunity[snmpCommunityChars];
    DWORD dwDoubleSpool;
    WCHAR sztQueue[queueNameChars];
    WCHAR sztIPAddress[ipAddressTextChars];
    BYTE Reserved[540];
    DWORD dwPortNumber;
    DWORD dwSNMPEnabled;
    DWORD dwSNMPDevIndex;
};

static_assert(sizeof(PortData1) == 964, "the monitor checks the record's size");
static_assert(offsetof(PortData1, dwVersion) == 128);
static_assert(offsetof(PortData1, sztHostAddress) == 144);
static_assert(offsetof(PortData1, sztSNMPCommunity) == 242);
static_assert(offsetof(PortData1, dwDoubleSpool) == 308);
static_assert(offsetof(PortData1, sztIPAddress) == 378);
static_assert(offsetof(PortData1, dwPortNumber) == 952);
