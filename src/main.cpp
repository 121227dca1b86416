// The windowed program: brings itself up in a fixed order (settings, splash,
// log, device descriptions, main window, log window, agreement) and runs the
// event loop until the main window closes.
#include "app/KtClock.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "motor/MotorList.h"
#include "ui/app/KtApplication.h"
#include "ui/app/LicenseFrm.h"
#include "ui/app/LogForm.h"
#include "ui/app/SplashForm.h"
#include "ui/app/Translation.h"
#include "ui/main/MainUnit.h"

#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <memory>
#include <random>

namespace
{

constexpr int64_t SplashMinimumMs = 5000;

// Waits while the interface stays alive.
void Pause(int64_t ms)
{
    const int64_t end = KtTickCount() + ms;
    for (int64_t left = ms; left > 0; left = end - KtTickCount()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::min<int64_t>(left, 50)));
        KtSleep(std::min<int64_t>(left, 10));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // 1. Unit initialisation: the settings (the catalogue they name is
    //    installed as soon as the application object exists).
    SetMainThread();
    InstallLanguageHook();
    LoadConfig();
    // The core's plain messages (a description that cannot be loaded) appear
    // as message boxes.
    InstallShowMessageHook();

    // 2, 3. The toolkit, with '.' as the decimal separator.
    TKtApplication app(argc, argv);
    TKtApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TLogForm> logForm;
    try {
        // 4. The splash, painted at once.
        auto splash = std::make_unique<TSplashForm>();
        splash->show();
        splash->repaint();
        QCoreApplication::processEvents();

        // 5. It stays at least five seconds; its bar tracks that time.
        const int64_t t0 = KtTickCount();
        const int64_t deadline = t0 + SplashMinimumMs;
        auto progress
            = [&] { splash->SetProgress(100.0 * static_cast<double>(KtTickCount() - t0) / SplashMinimumMs); };
        progress();

        // 6. The log.
        StartLog(LogFolder(), GetVersionText());
        // 7.
        Pause(300);
        progress();
        // 8. The device database with every description file; without
        //    devices.list the program cannot start.
        LoadDevicesDatabase();
        // 9.
        Pause(300);
        progress();
        Pause(300);
        progress();
        // 10. The motor catalogue.
        InitMotorList();
        // 11.
        std::mt19937 random(std::random_device {}());
        std::uniform_int_distribution<int> jitter(0, 299);
        while (KtTickCount() < deadline) {
            Pause(jitter(random));
            progress();
            QCoreApplication::processEvents();
        }
        // 12. The main window, then the log window.
        //     The main window loads the autosaved project and opens the master.
        mainForm = std::make_unique<TMainForm>();
        // The program ends with its main window, whatever else is open.
        QObject::connect(mainForm.get(), &TMainForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
        logForm = std::make_unique<TLogForm>();
        // 13.
        splash->close();
        splash.reset();
    } catch (const std::exception& e) {
        TKtApplication::HandleException(e);
        QMessageBox::critical(nullptr, QStringLiteral("Korvatune"), QString::fromUtf8(e.what()));
        return 1;
    }

    // 14. Nothing is shown until the agreement is accepted.
    if (!AcceptAgreementWindow())
        return 0;

    // 15. The motor parameter dialog and the condition editor are made by
    //     the device window and the parameter file view each time they are
    //     opened, with their owner's context, so nothing is made here.
    mainForm->show();
    const int result = app.exec();
    logForm.reset();
    mainForm.reset();
    return result;
}
