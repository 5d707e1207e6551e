/*
 * Turns byte counts into a 32-bit progress position and into short duration, rate and percentage
 * texts. Begin sets the maximum and scale and clears the running position, so it comes before the
 * Advance calls that add to it. Step reads only that maximum; the other functions keep no state.
 */
#include "fragmetto/progress.h"

#include <cmath>
#include <limits>

#include "fragmetto/messages.h"

namespace fragmetto {

namespace {
constexpr ByteCount kBarLimit = std::numeric_limits<std::int32_t>::max();  // 2^31 - 1
}

void ProgressScale::Begin(ByteCount needed)
{
    if (needed > kBarLimit) {
        max_ = static_cast<std::int32_t>(kBarLimit);
        // For 4 GiB needed the factor is 0.5, so 1 GiB copied moves the position by 2^29.
        factor_ = static_cast<float>(2147483648.0 / static_cast<double>(needed));
    } else {
        max_ = static_cast<std::int32_t>(needed < 0 ? 0 : needed);
        factor_ = 1.0f;
    }
    scaled_ = 0.0f;
}

std::int32_t ProgressScale::Advance(std::int32_t bytes)
{
    scaled_ =
        static_cast<float>(static_cast<double>(bytes) * static_cast<double>(factor_) + static_cast<double>(scaled_));
    // Compared as a double: a single-precision Scaled may overshoot the exact value and Max.
    const double position = static_cast<double>(scaled_);
    if (!(position > 0)) return 0;
    // Clamping comes before the cast, since converting a double beyond the 32-bit range is
    // undefined.
    if (position >= static_cast<double>(max_)) return max_;
    return static_cast<std::int32_t>(position);
}

std::int32_t ProgressScale::Step(std::int32_t shown) const
{
    if (shown < 0) return 0;
    // Comparing first keeps shown + 1 from overflowing at the 32-bit limit.
    return shown >= max_ ? max_ : shown + 1;
}

std::string DurationText(std::int64_t seconds)
{
    const auto twoDigits = [](std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + twoDigits(seconds % 60) + " s";
    // Leftover seconds are dropped: 3725 gives "1 h 02 min".
    return std::to_string(seconds / 3600) + " h " + twoDigits(seconds / 60 % 60) + " min";
}

std::string RateText(ByteCount done, ByteCount needed, double seconds)
{
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // This also keeps a zero rate out of the division below.
    if (!(rate >= 1.0)) return {};
    const ByteCount remaining = needed > done ? needed - done : 0;
    const auto left = static_cast<std::int64_t>(std::ceil(static_cast<double>(remaining) / rate));
    return Text(Message::RateAndTimeLeft, {FormatSize(static_cast<ByteCount>(rate)), DurationText(left)});
}

int Percent(std::int32_t position, std::int32_t max)
{
    // The product needs 64 bits once position passes 21474836.
    return max > 0 ? static_cast<int>(static_cast<std::int64_t>(position) * 100 / max) : 0;
}

}  // namespace fragmetto
