// Fixed facts about the program that its windows show and link to.
#pragma once

#include <QString>
#include <QtGlobal>

#include <fragmetto/version.h>

namespace ProgramInfo {

// The caption of the main window and the about window's title: "Fragmetto v1.2.3".
inline const QString kTitle = QStringLiteral("Fragmetto v" FRAGMETTO_VERSION);
// Shown translated: QCoreApplication::translate("ProgramInfo", kAuthor).
inline constexpr const char* kAuthor = QT_TRANSLATE_NOOP("ProgramInfo", "Zespół Fragmetto");
inline const QString kAuthorMail = QStringLiteral("fragmetto@example.org");
inline const QString kHomePage = QStringLiteral(FRAGMETTO_HOME_PAGE);
// Shown translated, as kAuthor is.
inline constexpr const char* kLegalNotice = QT_TRANSLATE_NOOP("ProgramInfo", "Program darmowy, bez żadnej gwarancji.");

}  // namespace ProgramInfo
