/*
 * Picks a list row's background from its index and selection, deriving the stripe of even rows
 * from the list's own colour.
 */
#include "fragmetto/colours.h"

namespace fragmetto {

std::uint32_t AlternateRowColour(std::uint32_t listColour)
{
    // Each channel wraps within its byte: 0xFF becomes 0x06, with no carry into green.
    const std::uint32_t red = ((listColour & 0xFF) + 7) & 0xFF;
    const std::uint32_t green = (((listColour >> 8) & 0xFF) + 5) & 0xFF;
    const std::uint32_t blue = (((listColour >> 16) & 0xFF) + 7) & 0xFF;
    return red | (green << 8) | (blue << 16);
}

std::uint32_t RowBackground(std::uint32_t listColour, int index, bool selected)
{
    const bool even = index % 2 == 0;
    if (selected) return even ? kWhite : kSelectedOddRow;
    return even ? AlternateRowColour(listColour) : listColour;
}

}  // namespace fragmetto
