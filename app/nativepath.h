// File names cross between QString and the file system with QFile::encodeName/decodeName.
#pragma once

#include <QFile>
#include <QString>

#include <string>

inline std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString FromNativePath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
