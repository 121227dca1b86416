#include "ui/app/Translation.h"

#include "app/Logger.h"
#include "app/Settings.h"

#include <QApplication>
#include <QEvent>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace
{

// The one catalogue in use, or none for the built-in texts.
std::unique_ptr<QTranslator> gTranslator;
bool gPendingInstall = false;

bool IsPlainCode(const std::string& code)
{
    if (code.empty() || code.size() > 16)
        return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace

std::string LanguageCatalogueFile(const std::string& code)
{
    // The code becomes part of a path: anything but letters would let a
    // settings file point outside the "lang" folder.
    if (!IsPlainCode(code))
        return std::string();
    return LangFolder() + code + ".qm";
}

bool LoadLanguage(const std::string& code)
{
    auto next = std::make_unique<QTranslator>();
    const std::string file = LanguageCatalogueFile(code);
    const bool found = !file.empty() && next->load(QString::fromUtf8(file.c_str()));
    if (!found)
        next.reset();

    if (!QCoreApplication::instance()) {
        gTranslator = std::move(next);
        gPendingInstall = static_cast<bool>(gTranslator);
        return found;
    }
    if (gTranslator)
        QCoreApplication::removeTranslator(gTranslator.get());
    gTranslator = std::move(next);
    if (gTranslator)
        QCoreApplication::installTranslator(gTranslator.get());
    gPendingInstall = false;
    // Installing and removing a catalogue queues a retranslation of every
    // window; loading alone must leave open windows as they are.
    QCoreApplication::removePostedEvents(nullptr, QEvent::LanguageChange);
    return found;
}

bool SwitchLanguage(const std::string& code)
{
    const bool found = LoadLanguage(code);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return found;
    // Each window passes the event on to its children (child windows
    // included), so only windows without a parent get it here.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->parentWidget() || w->windowType() == Qt::Desktop)
            continue;
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &event);
    }
    Log("SwitchLanguage", code + (found ? "" : " (built-in texts)"));
    return found;
}

void InstallPendingTranslation()
{
    if (gPendingInstall && gTranslator && QCoreApplication::instance()) {
        QCoreApplication::installTranslator(gTranslator.get());
        QCoreApplication::removePostedEvents(nullptr, QEvent::LanguageChange);
    }
    gPendingInstall = false;
}

void InstallLanguageHook()
{
    SetLanguageHook([](const std::string& code) { LoadLanguage(code); });
}

void ReleaseTranslation()
{
    if (gTranslator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(gTranslator.get());
    gTranslator.reset();
    gPendingInstall = false;
}
