// The program entry.
#include "program.h"

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv, CreateMainWindow);
}
