#include "program.h"

#include <QLocale>

#include <chrono>
#include <clocale>
#include <thread>

#include <fragmetto/bytesize.h>

#include "exceptiondisplay.h"
#include "fragmetto_.h"
#include "language.h"
#include "palette.h"

std::unique_ptr<QWidget> CreateMainWindow(Platform& platform, const std::vector<std::string>& arguments)
{
    RunHooks hooks;
    // A seam for the end-to-end tests, which stop a run through the accessibility bus: a pause
    // after every chunk copied makes a run of a small file last long enough to be stopped.
    const int pause = qEnvironmentVariableIntValue("FRAGMETTO_TEST_CHUNK_PAUSE_MS");
    if (pause > 0) hooks.afterChunk = [pause] { std::this_thread::sleep_for(std::chrono::milliseconds(pause)); };
    return std::make_unique<TForm1>(platform, arguments, std::move(hooks));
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
