// The windowed program. The main window is not part of this build yet: the
// program brings up its settings and log and says what it has.
#include "app/Logger.h"
#include "app/Settings.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    SetMainThread();
    LoadConfig();
    QApplication app(argc, argv);
    StartLog();
    Log("main", "Start " + GetVersionText());
    QMessageBox::information(nullptr, "Korvatune",
                             QString::fromUtf8(("Korvatune " + GetVersionText() +
                                                "\n\nThe main window is not built yet. Use korvatune-cli "
                                                "to talk to drives and to run the simulated drive.")
                                                   .c_str()));
    return 0;
}
