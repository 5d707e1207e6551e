/*
 * Hands every caller the same default-constructed RunSeams, built on first use.
 */
#include "seams.h"

namespace cli {

const RunSeams& ProgramSeams()
{
    static const RunSeams none;
    return none;
}

}  // namespace cli
