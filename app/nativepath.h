// Paths are the file system's bytes (std::string) from where they enter (the command line, a
// drop, a folder listing, the series search) to every open; only what is shown is decoded.
// QFile::decodeName turns bytes that are no UTF-8 into U+FFFD, and encodeName would then name
// another file, so a path is never rebuilt from its shown text. The file dialogs speak QString
// only: what they return is encoded once, and a name they cannot show is their limit.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

class QWidget;

// A path typed or chosen in a dialog, as the file system's bytes.
inline std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A path as it is shown: UTF-8 decoded, bytes that are no UTF-8 shown as U+FFFD.
inline QString ShownPath(const std::string& path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// A text of the core (a message that may name a path) as it is shown.
inline QString Shown(const std::string& text)
{
    return ShownPath(text);
}

// The path a control holds (the source of Edit1, the folder of Edit2, the output of Edit3): its
// bytes are kept beside the control, its hint shows it.
void SetPath(QWidget* widget, const std::string& path);
std::string PathOf(const QWidget* widget);
