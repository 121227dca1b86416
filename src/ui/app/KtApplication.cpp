/*
 * Ties the Qt application object to the core. Construction fixes the number format, installs the
 * pending translation and registers the window thread; destruction takes the last two back. An
 * exception that leaves an event handler is caught in notify and ends as a log entry, so the event
 * loop goes on. The two message hooks turn texts from the core into modal boxes over the active
 * window.
 */
#include "ui/app/KtApplication.h"

#include "app/Logger.h"
#include "app/WindowThread.h"
#include "model/KtMessages.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/app/Translation.h"

#include <QLocale>
#include <QMessageBox>

#include <clocale>
#include <cstdlib>
#include <thread>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

std::string ExceptionClassName(const std::exception& e)
{
    const char* raw = typeid(e).name();
#if defined(__GNUC__)
    int status = 0;
    // With a null buffer __cxa_demangle allocates the result with malloc, so it is copied and then
    // released with free. If it fails, the mangled name is returned.
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
    return raw;
#else
    // MSVC writes "class EConvertError".
    std::string name(raw);
    for (const char* prefix : { "class ", "struct " }) {
        const std::string p(prefix);
        // A prefix test at position 0: "class EConvertError" loses six characters and gives
        // "EConvertError".
        if (name.compare(0, p.size(), p) == 0)
            return name.substr(p.size());
    }
    return name;
#endif
}

void InstallShowMessageHook()
{
    SetShowMessageHook([](const std::string& text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Korvatune"), Utf8(text), QMessageBox::Ok,
            QApplication::activeWindow());
        FitTitle(box);
        box.exec();
    });
    // Logged by the core where it failed.
    SetFailureMessageHook([](const std::string& text) {
        ShowFailure(QApplication::activeWindow(), nullptr, QStringLiteral("Korvatune"), Utf8(text));
    });
}

void UsePointDecimalSeparator()
{
    // The application object sets the C library's locale from the
    // environment, so this has to run after it exists.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

TKtApplication::TKtApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    UsePointDecimalSeparator();
    InstallPendingTranslation();
    // The core learns which thread must never wait on a line.
    SetWindowThread(std::this_thread::get_id());
}

TKtApplication::~TKtApplication()
{
    // A default id matches no running thread, so no thread counts as the window thread from here
    // on.
    SetWindowThread(std::thread::id());
    ReleaseTranslation();
}

bool TKtApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
    // Reached only after a caught exception; the event is reported as not handled.
    return false;
}

void TKtApplication::HandleException(const std::exception& e)
{
    LogException(ExceptionClassName(e), e.what());
}

void TKtApplication::HandleUnknownException()
{
    LogException("Exception", "unknown exception");
}
