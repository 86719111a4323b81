// Any status reply through both panels' decoding.
#include "printerprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace printerprotocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const LampStates linuxLamps = linuxStatusLamps(linuxStatusSum(data, size));
    int red = 0;
    for (Lamp lamp : linuxLamps)
        red += lamp == Lamp::red;
    if (red > 1)
        std::abort();
    // The Windows panel reads four bytes of a 64-byte buffer whatever arrived.
    std::uint8_t buffer[64] = {};
    for (std::size_t i = 0; i < size && i < sizeof buffer; ++i)
        buffer[i] = data[i];
    (void)windowsStatusLamps(std::int8_t(buffer[0]), std::int8_t(buffer[1]), std::int8_t(buffer[2]),
                             std::int8_t(buffer[3]));
    return 0;
}
