// The application's exception display: every exception that ends a handler is shown in a modal
// error box owned by the active window, with the application title as caption; then the program
// goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>

class Platform;

// The shown text: the message with a full stop appended when its last character's code is above
// that of the full stop; an empty message stays empty.
QString ExceptionText(const QString& message);

// Where the display shows its boxes. Set once at start-up (tests set their fake).
void SetExceptionPlatform(Platform* platform);

// Shows the exception held by `error`: a std::exception with its message, anything else with an
// empty message.
void ShowException(std::exception_ptr error);

// Runs `handler`; an exception that leaves it goes to the display.
template <typename Handler>
void Guarded(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

// The application object: it hands every exception that escapes an event handler to the display.
class FragmettoApplication : public QApplication {
public:
    FragmettoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
