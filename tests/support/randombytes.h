// Bytes that look random and are the same in every run, for files that tests cut and join.
#pragma once

#include <cstddef>
#include <string>

// `size` bytes drawn from a generator seeded with `seed`: another seed, other bytes.
std::string RandomBytes(std::size_t size, unsigned seed = 7);
