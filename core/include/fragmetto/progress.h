// The scale that maps the bytes of a run onto a progress bar whose range is a signed 32-bit
// number: needs above 2^31 - 1 bytes are scaled down by a single-precision factor.
#pragma once

#include <cstdint>
#include <string>

#include "fragmetto/bytesize.h"

namespace fragmetto {

class ProgressScale {
public:
    // Sets up the scale for a run that will copy `needed` bytes; the position starts at 0.
    void Begin(ByteCount needed);

    // Adds the bytes of one block and gives the new position: never above Max, never negative.
    std::int32_t Advance(std::int32_t bytes);

    // The bar's own step: one unit further than `shown`, but not beyond Max. Leaves Scaled alone,
    // so the next Advance sets the position from Scaled again.
    std::int32_t Step(std::int32_t shown) const;

    std::int32_t max() const noexcept { return max_; }

private:
    friend struct ProgressScaleState;  // the tests' look at the factor and Scaled
    std::int32_t max_ = 0;
    float factor_ = 1.0f;
    float scaled_ = 0.0f;
};

// "12 s", "3 min 05 s", "1 h 02 min": a time left.
std::string DurationText(std::int64_t seconds);

// "180,00 MB/s  ·  zostało 12 s": the speed of a run that has copied `done` of `needed` bytes in
// `seconds`, and the time left at that speed; empty before a byte a second has been copied.
std::string RateText(ByteCount done, ByteCount needed, double seconds);

// The percentage of the bar: `position` of `max`, rounded down; 0 for a bar without range.
int Percent(std::int32_t position, std::int32_t max);

}  // namespace fragmetto
