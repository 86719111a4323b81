// Plain rules of the status lamps dialog, apart from any window or socket so
// that tests can call them directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The status poll receives at most this many bytes per reply.
constexpr int statusReceiveSize = 64;

// The first four bytes of a status reply, each read as a signed value.
using StatusBytes = std::array<std::int8_t, 4>;

// What the panel shows after one receive of the poll into its buffer, or
// nothing when it stays as it is. A failed receive, or the printer closing the
// connection (received <= 0), shows FF FF FF FF for the first failure of a run
// only: showNextFailure is cleared. A reply shows the first four bytes of the
// buffer and arms showNextFailure again; a reply shorter than four bytes
// leaves the later positions as an earlier reply (or the zeroed buffer) left
// them.
std::optional<StatusBytes> statusAfterReceive(int received, const std::uint8_t (&buffer)[statusReceiveSize],
                                              bool &showNextFailure);

// The four bytes packed into one 32-bit value and back, for a window message.
std::uint32_t packStatusBytes(const StatusBytes &bytes);
StatusBytes unpackStatusBytes(std::uint32_t packed);
