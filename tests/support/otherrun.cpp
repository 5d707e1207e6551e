/*
 * Forks a child that takes locks and reports over one pipe, then blocks on a second until the
 * destructor closes it.
 */
#include "otherrun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fragmetto/errors.h>

OtherRun::OtherRun(const std::function<void(fragmetto::RunLocks&)>& hold, const std::function<void()>& prepare)
{
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    child_ = ::fork();
    // Each process closes the ends it does not use: a leftover write end would keep the other
    // side's read from seeing end of file.
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        char byte = 0;
        try {
            if (prepare) prepare();
            fragmetto::RunLocks locks;
            hold(locks);
            // The locks live until the try block ends, so the read after this report is what keeps
            // them held.
            byte = locks.Active() ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
        } catch (...) {
            (void)!::write(ready[1], &byte, 1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    // A failed fork, a child that died unreported (read gives 0) or a zero byte all leave this
    // false.
    held_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
    ::close(ready[0]);
}

OtherRun::~OtherRun()
{
    // End of file wakes the child; waiting for its exit ensures its locks are gone on return.
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
}

void ExpectInUse(const std::function<void()>& run, const std::string& path)
{
    try {
        run();
        ADD_FAILURE() << "the run went ahead";
    } catch (const fragmetto::Refusal& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Plik \"" + path + "\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.");
    }
}
