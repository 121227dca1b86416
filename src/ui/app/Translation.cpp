#include "ui/app/Translation.h"

#include "app/Logger.h"
#include "app/Settings.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace
{

// The program's catalogue in use, or none for the built-in texts, and Qt's
// own catalogue for the texts of its standard buttons and dialogs.
std::unique_ptr<QTranslator> gTranslator;
std::unique_ptr<QTranslator> gQtTranslator;
bool gPendingInstall = false;

// Qt's catalogue for a code: a copy shipped in the "lang" folder first, else
// the one installed with Qt.
std::unique_ptr<QTranslator> LoadQtCatalogue(const std::string& code)
{
    const QString name = QStringLiteral("qtbase_") + QString::fromUtf8(code.c_str()) + QStringLiteral(".qm");
    const QString candidates[] = { QString::fromUtf8(LangFolder().c_str()) + name,
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + name };
    for (const QString& file : candidates) {
        auto t = std::make_unique<QTranslator>();
        if (QFileInfo::exists(file) && t->load(file))
            return t;
    }
    return nullptr;
}

void RemoveCatalogues()
{
    for (auto* t : { &gTranslator, &gQtTranslator })
        if (*t)
            QCoreApplication::removeTranslator(t->get());
}

void InstallCatalogues()
{
    for (auto* t : { &gQtTranslator, &gTranslator })
        if (*t)
            QCoreApplication::installTranslator(t->get());
}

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
    // Qt's texts follow only a language the program itself speaks.
    std::unique_ptr<QTranslator> nextQt = found ? LoadQtCatalogue(code) : nullptr;

    if (!QCoreApplication::instance()) {
        gTranslator = std::move(next);
        gQtTranslator = std::move(nextQt);
        gPendingInstall = true;
        return found;
    }
    RemoveCatalogues();
    gTranslator = std::move(next);
    gQtTranslator = std::move(nextQt);
    InstallCatalogues();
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
    if (gPendingInstall && QCoreApplication::instance()) {
        InstallCatalogues();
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
    if (QCoreApplication::instance())
        RemoveCatalogues();
    gTranslator.reset();
    gQtTranslator.reset();
    gPendingInstall = false;
}
