// The MS/TP line settings the router offers: its baud rates in bit/s and its
// parities by name, each at its position in the settings' lists. The one table
// of both; the settings file's texts and the image's numbers come from it.
#pragma once

#include <array>
#include <cstdint>

// The baud rates in bit/s, by list position.
inline constexpr std::array<uint32_t, 6> Mstp_Baud_Rates = {9600,  19200, 38400,
                                                            57600, 76800, 115200};
// The parities by name, by list position (the image carries the position).
inline constexpr std::array<const char *, 3> Mstp_Parities = {"NONE", "ODD", "EVEN"};
