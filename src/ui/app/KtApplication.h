// The application object of the windowed program. Its notify override is the
// process-wide exception hook: whatever escapes an event handler is logged as
// one "Exception" line and the event loop goes on.
#pragma once

#include <QApplication>

#include <exception>
#include <string>

class TKtApplication : public QApplication
{
    Q_OBJECT
public:
    TKtApplication(int& argc, char** argv);
    ~TKtApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The hook itself, usable from any place that catches on the loop's behalf.
    static void HandleException(const std::exception& e);
    static void HandleUnknownException();
};

// Runs a slot or handler on the event loop's behalf: whatever escapes it goes
// to the program's exception hook, never into Qt. Every slot that reaches
// the core runs through this one guard.
template <class F> void Guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        TKtApplication::HandleException(e);
    } catch (...) {
        TKtApplication::HandleUnknownException();
    }
}

// The exception's class name as written in the source ("EConvertError").
std::string ExceptionClassName(const std::exception& e);

// Shows the core's plain messages (ShowMessage) in a modal message box and
// what failed (ShowFailureMessage) in the failure box.
void InstallShowMessageHook();

// '.' as the decimal separator for every number the process formats or
// parses, whatever the system locale says.
void UsePointDecimalSeparator();
