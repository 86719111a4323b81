/*
 * Decides what the status lamps show after each receive and carries those four bytes through one
 * 32-bit window-message value; failures show FF FF FF FF only once until a reply arrives.
 */
#include "PrinterStatusRules.h"

std::optional<StatusBytes> statusAfterReceive(int received, const std::uint8_t (&buffer)[statusReceiveSize],
                                              bool &showNextFailure)
{
    if (received <= 0) {
        if (!showNextFailure)
            return std::nullopt;
        showNextFailure = false;
        return StatusBytes{-1, -1, -1, -1};
    }
    showNextFailure = true;
    StatusBytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::int8_t>(buffer[i]);
    return bytes;
}

std::uint32_t packStatusBytes(const StatusBytes &bytes)
{
    std::uint32_t packed = 0;
    // Going through uint8_t first keeps a negative byte from sign-extending over the others: {1,
    // -1, 0, 2} packs to 0x0200FF01.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        packed |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
    return packed;
}

StatusBytes unpackStatusBytes(std::uint32_t packed)
{
    StatusBytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::int8_t>(static_cast<std::uint8_t>(packed >> (8 * i)));
    return bytes;
}
