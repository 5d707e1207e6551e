// Colours as the program stores them: 0x00BBGGRR, red in the lowest byte.
#pragma once

#include <cstdint>

namespace fragmetto {

inline constexpr std::uint32_t kPaleGreen = 14809801;  // 0x00E1FAC9: red 201, green 250, blue 225
inline constexpr std::uint32_t kPaleBlue = 16773849;   // 0x00FFF2D9: red 217, green 242, blue 255
inline constexpr std::uint32_t kWhite = 0x00FFFFFF;
inline constexpr std::uint32_t kSelectedOddRow = 0x00F8F8F8;

// The join list's alternate row colour: red + 7, green + 5, blue + 7, each byte wrapping on its
// own (no carry into the next), top byte zero. 0x00E1FAC9 gives 0x00E8FFD0.
std::uint32_t AlternateRowColour(std::uint32_t listColour);

// The background of row `index`: unselected even rows the alternate colour, unselected odd rows
// the list colour; selected even rows white, selected odd rows 0x00F8F8F8.
std::uint32_t RowBackground(std::uint32_t listColour, int index, bool selected);

}  // namespace fragmetto
