// fragmetto-slow: the program as installed, but every chunk a run copies is followed by a pause of
// FRAGMETTO_TEST_CHUNK_PAUSE_MS milliseconds, so that a run of a small file lasts long enough to
// be stopped through the accessibility bus (journeys.py) or pictured under way
// (tools/screenshots.py). The installed program reads no such variable.
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <thread>

#include "fragmetto_.h"
#include "program.h"

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv, [](Platform& platform, const std::vector<std::string>& arguments) {
        RunHooks hooks;
        const int pause = qEnvironmentVariableIntValue("FRAGMETTO_TEST_CHUNK_PAUSE_MS");
        if (pause > 0) hooks.afterChunk = [pause] { std::this_thread::sleep_for(std::chrono::milliseconds(pause)); };
        return std::unique_ptr<QWidget>(std::make_unique<TForm1>(platform, arguments, std::move(hooks)));
    });
}
