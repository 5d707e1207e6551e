// fragmetto-cli started as a script starts it, for the tests of the command line: its arguments,
// environment, working folder, standard input and terminal, and what it printed and returned.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "randombytes.h"
#include "tempfolder.h"

extern char** environ;

namespace clirun {

// A test that writes into a pipe the program no longer reads gets EPIPE rather than the signal.
inline const bool pipesWithoutSignal = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;  // standard error, or all the terminal showed when it was one
};

// What standard input is.
enum class Input {
    Null,   // /dev/null
    Bytes,  // a pipe carrying `Launch::bytes`, then its end (or no end, with `Launch::holdInput`)
    File,   // the file `Launch::inputFile`, opened for reading
    Held,   // a pipe that carries nothing and stays open until the program ends
};

struct Launch {
    std::vector<std::string> environment;  // NAME=VALUE added to (or replacing in) a C.UTF-8 environment
    std::string folder;                    // the working folder; the test's own when empty
    bool terminal = false;                 // standard error on a pseudo-terminal
    std::string program = FRAGMETTO_CLI;
    Input input = Input::Null;
    std::string bytes;       // Input::Bytes
    bool holdInput = false;  // Input::Bytes: the pipe stays open until the program ends
    std::string inputFile;   // Input::File
    std::string outputFile;  // standard output into this file (created, emptied) instead of a pipe
};

// A program started with its arguments, its output and errors collected.
class Process {
public:
    explicit Process(const std::vector<std::string>& arguments, const Launch& launch = {})
        : bytes_(launch.bytes), holdInput_(launch.holdInput)
    {
        int out[2], err[2], in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        if ((launch.input == Input::Bytes || launch.input == Input::Held) && ::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        int terminal = -1;
        if (launch.terminal && ::openpty(&master_, &terminal, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry(*variable);
            if (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG", 0) != 0 && entry.rfind("FRAGMETTO_", 0) != 0)
                environment.push_back(entry);
        }
        environment.push_back("LC_ALL=C.UTF-8");
        // A variable of the launch takes the place of one of the same name.
        for (const std::string& entry : launch.environment) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
            environment.push_back(entry);
        }
        std::vector<char*> argv{const_cast<char*>(launch.program.c_str())}, envp;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::signal(SIGPIPE, SIG_DFL);
            if (!launch.outputFile.empty()) {
                const int file = ::open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(file, STDOUT_FILENO);
            } else {
                ::dup2(out[1], STDOUT_FILENO);
            }
            ::dup2(launch.terminal ? terminal : err[1], STDERR_FILENO);
            if (in[0] >= 0) {
                ::dup2(in[0], STDIN_FILENO);
            } else {
                const int input =
                    ::open(launch.input == Input::File ? launch.inputFile.c_str() : "/dev/null", O_RDONLY);
                ::dup2(input, STDIN_FILENO);
            }
            if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        if (in[0] >= 0) ::close(in[0]);
        if (launch.input == Input::Bytes) {
            in_ = in[1];
            ::fcntl(in_, F_SETFL, O_NONBLOCK);
            WriteInput();  // as much as the pipe takes now: the program may be waiting for it
        } else if (launch.input == Input::Held) {
            held_ = in[1];
        }
        if (terminal >= 0) ::close(terminal);
        out_ = out[0];
        err_ = err[0];
    }
    ~Process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Finish();
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void Signal(int signal) const { ::kill(pid_, signal); }

    Result Finish()
    {
        Result result;
        std::vector<std::pair<int*, std::string*>> open{{&out_, &result.out}, {&err_, &result.err}};
        if (master_ >= 0) open.emplace_back(&master_, &result.err);
        for (;;) {
            std::vector<pollfd> polled;
            for (auto& [fd, text] : open)
                if (*fd >= 0) polled.push_back({*fd, POLLIN, 0});
            if (in_ >= 0) polled.push_back({in_, POLLOUT, 0});
            if (polled.empty()) break;
            ::poll(polled.data(), polled.size(), -1);
            if (in_ >= 0 && (polled.back().revents & (POLLOUT | POLLERR | POLLHUP)) != 0) WriteInput();
            for (auto& [fd, text] : open) {
                if (*fd < 0) continue;
                pollfd one{*fd, POLLIN, 0};
                if (::poll(&one, 1, 0) <= 0) continue;
                char buffer[65536];
                const ssize_t n = ::read(*fd, buffer, sizeof buffer);
                if (n > 0) {
                    text->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EAGAIN) {
                    // The end, or EIO from a terminal that nobody holds open any more.
                    Close(*fd);
                }
            }
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        Close(held_);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

private:
    // Writes what the pipe of standard input takes of what is left to write; at the end of the
    // bytes, or when the program no longer reads (EPIPE), ends the input (or holds it open).
    void WriteInput()
    {
        while (written_ < bytes_.size()) {
            const ssize_t n = ::write(in_, bytes_.data() + written_, bytes_.size() - written_);
            if (n <= 0) {
                if (n < 0 && errno == EAGAIN) return;
                break;
            }
            written_ += static_cast<std::size_t>(n);
        }
        if (holdInput_ && written_ == bytes_.size()) std::swap(in_, held_);
        Close(in_);
    }

    static void Close(int& fd)
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, master_ = -1, in_ = -1, held_ = -1;
    std::string bytes_;
    std::size_t written_ = 0;
    bool holdInput_ = false;
};

inline Result Cli(const std::vector<std::string>& arguments, const Launch& launch = {})
{
    return Process(arguments, launch).Finish();
}

// Run in `folder`.
inline Launch In(const std::string& folder)
{
    Launch launch;
    launch.folder = folder;
    return launch;
}

// Run with `bytes` on standard input, through a pipe, in `folder`.
inline Launch Piped(std::string bytes, const std::string& folder = {})
{
    Launch launch;
    launch.folder = folder;
    launch.input = Input::Bytes;
    launch.bytes = std::move(bytes);
    return launch;
}

// Run in small chunks, each followed by a pause of `pauseMs`: long enough to be seen or stopped
// half-way. The tests' copy of the program (tests/cli/slowseams.cpp) reads these two variables;
// the installed one reads neither.
inline Launch Slowly(int pauseMs)
{
    Launch launch;
    launch.program = FRAGMETTO_CLI_SLOW;
    launch.environment = {"FRAGMETTO_TEST_CHUNK_BYTES=65536",
                          "FRAGMETTO_TEST_CHUNK_PAUSE_MS=" + std::to_string(pauseMs)};
    return launch;
}

// Makes `folder` in RAM where the machine has a RAM-backed folder: a run flushes each of its
// outputs to storage, which for hundreds of parts on a disk takes seconds.
inline void MakeInMemory(std::optional<TempFolder>& folder)
{
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    folder.emplace();
    if (saved != nullptr)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Waits up to 10 s until a run in `folder` has made its first output under a temporary name, the
// sign that it is under way. False when none appeared.
inline bool WaitForTemporaryOutput(const std::string& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().find(".fragmetto-") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The line that follows every wrong usage.
inline const std::string kTryHelp = "Więcej informacji: 'fragmetto-cli --help'.\n";

}  // namespace clirun
