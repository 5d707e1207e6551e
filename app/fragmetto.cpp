// The program entry.
#include "exceptiondisplay.h"
#include "program.h"
#include "qtplatform.h"

int main(int argc, char** argv)
{
    try {
        FragmettoApplication application(argc, argv);
        QtPlatform platform;
        return RunProgram(application, platform, CreateMainWindow);
    } catch (...) {
        return 0;
    }
}
