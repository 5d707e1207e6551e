// A real FAT32 file system for tests: a sparse 8 GiB image made with mkfs.vfat -F 32, mounted on
// a loop device where the kernel has vfat and the test runs as root, otherwise through fusefat
// (FUSE). A suite mounts it once, empties it after every test and always unmounts it; a test
// skips with the reason when neither way works here. No test framework: the core's GoogleTest
// suites and the window's Qt Test suites both use it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"
#include "tempfolder.h"

extern char** environ;

class Fat32Volume {
public:
    Fat32Volume()
    {
        if (!HasProgram("mkfs.vfat")) {
            reason_ = "no mkfs.vfat here (Debian package dosfstools)";
            return;
        }
        const std::string image = folder_.Path("fat32.img");
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Sparse: the image takes only what mkfs.vfat and the tests write.
        const bool made = fd >= 0 && ::ftruncate(fd, off_t{8} << 30) == 0;
        if (fd >= 0) ::close(fd);
        if (!made || !Succeeds({"mkfs.vfat", "-F", "32", image})) {
            reason_ = "mkfs.vfat -F 32 failed on a sparse image";
            return;
        }
        mountPoint_ = folder_.Path("fat32/");
        if (::mkdir(mountPoint_.c_str(), 0700) != 0) {
            reason_ = "cannot make the mount point";
            return;
        }
        if (::geteuid() == 0 && Succeeds({"mount", "-o", "loop", "-t", "vfat", image, mountPoint_})) {
            how_ = How::Loop;
            return;
        }
        if (!HasProgram("fusefat")) {
            reason_ =
                "the kernel has no vfat here (or the test is not root) and fusefat is not installed (Debian package "
                "fusefat)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no usable /dev/fuse for fusefat";
            return;
        }
        MountWithFusefat(image);
    }

    ~Fat32Volume()
    {
        if (how_ == How::Loop) {
            // The loop device goes with the last unmount (mount sets it to clear itself).
            if (::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        } else if (how_ == How::Fuse) {
            if (!Succeeds({"fusermount", "-u", mountPoint_}) && ::umount2(mountPoint_.c_str(), 0) != 0)
                ::umount2(mountPoint_.c_str(), MNT_DETACH);
            // fusefat ends when its mount is gone; SIGTERM makes it unmount and end otherwise.
            if (!Ended(fusefat_)) {
                ::kill(fusefat_, SIGTERM);
                if (!Ended(fusefat_)) {
                    ::kill(fusefat_, SIGKILL);
                    ::waitpid(fusefat_, nullptr, 0);
                }
            }
        }
    }

    Fat32Volume(const Fat32Volume&) = delete;
    Fat32Volume& operator=(const Fat32Volume&) = delete;

    bool mounted() const { return how_ != How::None; }
    // Served by fusefat rather than the kernel's vfat.
    bool throughFusefat() const { return how_ == How::Fuse; }
    // Why it is not mounted.
    const std::string& reason() const { return reason_; }
    // The mount point, ending with "/".
    const std::string& folder() const { return mountPoint_; }

    // Removes everything the last test left on the volume.
    void Empty() const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(mountPoint_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    enum class How { None, Loop, Fuse };
    static constexpr long kFuseMagic = 0x65735546;

    // fusefat runs in the foreground as a child that gets SIGTERM when the test program ends, so
    // that even a test program that crashes leaves no mount behind.
    void MountWithFusefat(const std::string& image)
    {
        // Everything the child needs is made before the fork: it only makes system calls.
        const std::string program = ProgramPath("fusefat");
        std::vector<std::string> words{"fusefat", "-f", "-o", "rw+", image, mountPoint_};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            reason_ = "cannot start fusefat";
            return;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(program.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        fusefat_ = pid;
        // Until the mount point shows the FUSE file system, or fusefat gives up: a wait for
        // readiness, bounded so that a stuck fusefat skips the tests instead of hanging them.
        for (int tries = 0; tries < 1000; ++tries) {
            struct statfs info {};
            if (::statfs(mountPoint_.c_str(), &info) == 0 && info.f_type == kFuseMagic) {
                how_ = How::Fuse;
                return;
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                reason_ = "fusefat could not mount the image";
                return;
            }
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
        reason_ = "fusefat did not mount the image within 10 s";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    // Waits up to 10 s for `pid` to end; true when it has.
    static bool Ended(pid_t pid)
    {
        for (int tries = 0; tries < 1000; ++tries) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
        return false;
    }

    TempFolder folder_;
    std::string mountPoint_;
    std::string reason_;
    How how_ = How::None;
    pid_t fusefat_ = -1;
};
