/*
 * Turns the line's state into a status text and into a usable or not usable answer, asking the
 * master only for its state and its open problem.
 */
#include "ui/app/LineStateText.h"

#include "comm/KtModbus.h"
#include "ui/app/QtText.h"

#include <QCoreApplication>

namespace
{

QString Tr(const char* text)
{
    // A free function has no tr of its own, so the translation context is named here.
    return QCoreApplication::translate("TLineState", text);
}

} // namespace

QString LineStateText(const TKtModbus& master, const QString& openText)
{
    switch (master.LineState()) {
    case TLineState::Open:
        return openText;
    case TLineState::Connecting:
        return Tr("connecting…");
    // With openText "COM1" this gives "not answering", two spaces and "COM1".
    case TLineState::NotAnswering:
        return openText.isEmpty() ? Tr("not answering")
                                  : Tr("not answering") + QStringLiteral("  ") + openText;
    case TLineState::Closed:
        break;
    }
    // Closed leaves the switch to get here, while the other listed states return inside it.
    const std::string problem = master.OpenProblem();
    if (problem.empty())
        return Tr("PORT CLOSED");
    return Tr("PORT CLOSED") + QStringLiteral(": ") + Utf8(problem);
}

bool LineUsable(const TKtModbus& master)
{
    const TLineState state = master.LineState();
    return state == TLineState::Open || state == TLineState::NotAnswering;
}
