// Acting as another user: a forked child that becomes that user, and the folder its lock folders
// are made in.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include <fragmetto/locks.h>

#include "tempfolder.h"

// The user the tests act as when they need another one: "nobody".
inline constexpr uid_t kOtherUser = 65534;

// Runs `body` in a forked child as the user `user` (its group too), with the lock folders looked
// for under `lockPlaces` (a folder that user may write), and gives what it returned: a text the
// parent checks, since a child cannot report a test's failures itself. "!" and the reason when
// the child could not become that user, or `body` threw.
std::string AsUser(uid_t user, const std::string& lockPlaces, const std::function<std::string()>& body);

// A folder for the lock folders of children acting as other users: "run/" and a sticky "tmp/"
// that everyone may write, as /tmp.
class LockPlaces {
public:
    LockPlaces();
    const std::string& path() const { return folder_.path(); }
    fragmetto::RunLocks::Places places() const { return {folder_.Path("run/"), folder_.Path("tmp/")}; }

private:
    TempFolder folder_;
};
