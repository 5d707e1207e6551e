// How a run of fragmetto-cli may be slowed down, for the tests that stop one half-way, and where
// it finds its catalogues of translations, for the tests of a language of their own. The
// installed program links seams.cpp, which slows nothing and finds the installed catalogues; the
// tests' own copy of the program (fragmetto-cli-slow, tests/cli/slowseams.cpp) links a definition
// that reads them from its environment. Nothing of it is in the installed program.
#pragma once

#include <functional>
#include <string>

#include <fragmetto/copy.h>

namespace cli {

struct RunSeams {
    fragmetto::CopyOptions copyOptions;  // how the run copies: its chunk between two looks at a stop
    std::function<void()> afterChunk;    // called after every chunk, when set
    std::string catalogueFolder;         // the catalogues of translations; empty: the program's own
};

// The seams of this program, the same for every run.
const RunSeams& ProgramSeams();

}  // namespace cli
