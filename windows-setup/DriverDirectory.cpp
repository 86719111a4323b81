/*
 * Asks the local spooler for its driver directory in two calls: the first sizes the buffer, the
 * second fills it.
 */
#include "DriverDirectory.h"

#include <winspool.h>

#include <cstdio>
#include <new>

int readDriverDirectory(char *&directory)
{
    // Releasing first lets repeated calls reuse the same pointer.
    delete[] directory;
    directory = nullptr;
    DWORD needed = 0;
    // The sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER; any other failure ends
    // here with a null directory.
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, nullptr, 0, &needed) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    std::printf("Allocating a buffer of size %d", static_cast<int>(needed));
    directory = new (std::nothrow) char[needed];
    if (!directory) {
        std::printf("Can't get memory for new data buffer");
        std::fflush(stdout);
        return 0;
    }
    std::fflush(stdout);
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(directory), needed,
                                    &needed)) {
        delete[] directory;
        directory = nullptr;
        return 0;
    }
    return 1;
}
