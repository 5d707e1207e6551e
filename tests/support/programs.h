// Other programs the tests start: whether one is installed, and what it did.
#pragma once

#include <string>
#include <vector>

// The full path of a program on PATH (/usr/bin:/bin when PATH is unset) or in /usr/sbin or /sbin;
// empty when there is none.
std::string ProgramPath(const std::string& name);
bool HasProgram(const std::string& name);

// What a program did: its exit code, and what it wrote to its standard output and error together.
struct ProgramRun {
    int status = -1;  // -1 when it could not start or was ended by a signal
    std::string output;
};

// Runs `command` (its first word looked for on PATH) with no input, in `folder` when one is
// given, and waits for its end.
ProgramRun RunProgram(std::vector<std::string> command, const std::string& folder = {});

// Runs `command` as RunProgram does; true when it exited with 0.
bool Succeeds(std::vector<std::string> command);
