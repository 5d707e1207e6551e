// The seams of fragmetto-cli-slow, the tests' copy of fragmetto-cli: chunks of
// FRAGMETTO_TEST_CHUNK_BYTES bytes instead of a few MiB, and a pause of
// FRAGMETTO_TEST_CHUNK_PAUSE_MS milliseconds after each, so that a run of a small file lasts long
// enough to be seen or stopped half-way; and the catalogues of translations of the folder
// FRAGMETTO_TEST_LOCALEDIR (LANGUAGE/LC_MESSAGES/fragmetto.mo), for a language the tests make.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "seams.h"

namespace cli {

const RunSeams& ProgramSeams()
{
    static const RunSeams seams = [] {
        RunSeams read;
        if (const char* chunk = std::getenv("FRAGMETTO_TEST_CHUNK_BYTES"); chunk && std::atol(chunk) > 0)
            read.copyOptions.chunk = static_cast<std::size_t>(std::atol(chunk));
        if (const char* pause = std::getenv("FRAGMETTO_TEST_CHUNK_PAUSE_MS"); pause && std::atoi(pause) > 0)
            read.afterChunk = [ms = std::atoi(pause)] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        if (const char* folder = std::getenv("FRAGMETTO_TEST_LOCALEDIR"); folder && *folder != '\0')
            read.catalogueFolder = folder;
        return read;
    }();
    return seams;
}

}  // namespace cli
