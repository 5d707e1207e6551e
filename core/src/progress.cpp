#include "fragmetto/progress.h"

#include <limits>

namespace fragmetto {

namespace {
constexpr ByteCount kBarLimit = std::numeric_limits<std::int32_t>::max();  // 2^31 - 1
}

void ProgressScale::Begin(ByteCount needed)
{
    if (needed > kBarLimit) {
        max_ = static_cast<std::int32_t>(kBarLimit);
        factor_ = static_cast<float>(2147483648.0 / static_cast<double>(needed));
    } else {
        max_ = static_cast<std::int32_t>(needed < 0 ? 0 : needed);
        factor_ = 1.0f;
    }
    scaled_ = 0.0f;
}

std::int32_t ProgressScale::Advance(std::int32_t bytes)
{
    scaled_ = static_cast<float>(static_cast<double>(bytes) * static_cast<double>(factor_) + static_cast<double>(scaled_));
    // Compared as a double: a single-precision Scaled may overshoot the exact value and Max.
    const double position = static_cast<double>(scaled_);
    if (!(position > 0)) return 0;
    if (position >= static_cast<double>(max_)) return max_;
    return static_cast<std::int32_t>(position);
}

std::int32_t ProgressScale::Step(std::int32_t shown) const
{
    if (shown < 0) return 0;
    return shown >= max_ ? max_ : shown + 1;
}

}  // namespace fragmetto
