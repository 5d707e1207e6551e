// Stands in for the reader of fragmetto-cli's command line while it is being rewritten on
// getopt_long: it reads nothing yet. The fuzz target links the real one once it exists.
#include "arguments.h"

namespace cli {

Arguments ReadArguments(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
    return Arguments{};
}

}  // namespace cli
