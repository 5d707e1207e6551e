#include "randombytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

std::string RandomBytes(std::size_t size, unsigned seed)
{
    // Eight bytes a draw: files of hundreds of megabytes are made in a moment.
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}
