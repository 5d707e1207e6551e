// A cap on the size of the files this process writes, for the write that fails part-way.
#pragma once

#include <signal.h>
#include <sys/resource.h>

// While it exists, a write beyond `bytes` fails with "File too large" (EFBIG) instead of raising
// SIGXFSZ, which is ignored meanwhile, as the program ignores it. Everything is restored after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit savedLimit_{};
    struct sigaction savedAction_ {};
};
