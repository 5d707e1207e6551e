#include "program.h"

#include <QLocale>

#include <clocale>
#include <cstdio>

#include <fragmetto/bytesize.h>
#include <fragmetto/file.h>
#include <fragmetto/messages.h>

#include "commandline.h"
#include "exceptiondisplay.h"
#include "fragmetto_.h"
#include "language.h"
#include "palette.h"
#include "qtplatform.h"

std::unique_ptr<QWidget> CreateMainWindow(Platform& platform, const std::vector<std::string>& arguments)
{
    return std::make_unique<TForm1>(platform, arguments);
}

int RunProgram(FragmettoApplication&, Platform& platform, const MainWindowFactory& createMainWindow,
               const std::vector<std::string>& arguments)
{
    try {
        SetExceptionPlatform(&platform);
        std::setlocale(LC_ALL, "");
        // Read once: numbers with decimals follow the user's locale from start-up on.
        fragmetto::SetDecimalSeparator(QLocale::system().decimalPoint().toStdString());
        // The windows, and Qt's dialogs, speak the language the core has chosen.
        InstallTranslationsOfEnvironment();
        // The design's light look, whatever the desktop's theme.
        UseDesignPalette();
        const std::unique_ptr<QWidget> form1 = createMainWindow(platform, arguments);
        form1->show();
        FragmettoApplication::exec();
    } catch (...) {
        ShowException(std::current_exception());
    }
    return 0;
}

int ProgramMain(int argc, char** argv, const MainWindowFactory& createMainWindow)
{
    // Polish, or English where the user's settings ask for it: the terminal's answers, the
    // messages and the windows all speak it. The messages' catalogues are the program's own.
    fragmetto::UseCatalogues(EmbeddedCatalogues());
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
        return RunProgram(application, platform, createMainWindow, arguments);
    } catch (...) {
        return 0;
    }
}
