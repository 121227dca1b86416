// The one conversion between the core's UTF-8 texts and Qt's strings.
#pragma once

#include <QString>

#include <string>

inline QString Utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string ToStd(const QString& s)
{
    return s.toUtf8().toStdString();
}
