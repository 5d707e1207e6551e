// FNV-1a (Fowler, Noll, Vo), 64 bits: a quick hash of a few bytes that spreads names and keys
// evenly. Not for anything an adversary chooses to collide.
#pragma once

#include <cstdint>
#include <string_view>

namespace fragmetto {

// The hash of no bytes: where a hash starts.
inline constexpr std::uint64_t kFnvStart = 14695981039346656037ULL;

// The hash of `bytes` following the bytes already hashed into `hash` (kFnvStart for none): the
// hash of two pieces in turn is the hash of their concatenation.
constexpr std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnvStart) noexcept
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace fragmetto
