// The program entry.
#include <cstdio>

#include "commandline.h"
#include "exceptiondisplay.h"
#include "program.h"
#include "qtplatform.h"

int main(int argc, char** argv)
{
    // Answered on the terminal before any window, so that they work without a display.
    if (const std::optional<std::string> answer = CommandLineAnswer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    try {
        FragmettoApplication application(argc, argv);
        QtPlatform platform;
        return RunProgram(application, platform, CreateMainWindow);
    } catch (...) {
        return 0;
    }
}
