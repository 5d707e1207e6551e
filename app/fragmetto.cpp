// The program entry.
#include <cstdio>
#include <string>
#include <vector>

#include <fragmetto/file.h>
#include <fragmetto/messages.h>

#include "commandline.h"
#include "exceptiondisplay.h"
#include "program.h"
#include "qtplatform.h"

int main(int argc, char** argv)
{
    // Polish, or English where the user's settings ask for it: the terminal's answers, the
    // messages and the windows all speak it.
    fragmetto::UseLanguageOfEnvironment();
    // Answered on the terminal before any window, so that they work without a display.
    if (const std::optional<std::string> answer = CommandLineAnswer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    try {
        fragmetto::PrepareProcessForFiles();
        // The command line as given: Qt would take its own options ("-reverse", "-title", ...)
        // out of it, and would decode the names. Qt sees the program's name alone.
        const std::vector<std::string> arguments(argv, argv + argc);
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        FragmettoApplication application(qtArgc, qtArgv);
        QtPlatform platform;
        return RunProgram(application, platform, CreateMainWindow, arguments);
    } catch (...) {
        return 0;
    }
}
