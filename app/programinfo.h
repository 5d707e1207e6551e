// Fixed facts about the program that its windows show and link to.
#pragma once

#include <QString>

#include <fragmetto/version.h>

namespace ProgramInfo {

// The caption of the main window and the about window's title: "Fragmetto v1.2.3".
inline const QString kTitle = QStringLiteral("Fragmetto v" FRAGMETTO_VERSION);
inline const QString kAuthor = QStringLiteral("Zespół Fragmetto");
inline const QString kAuthorMail = QStringLiteral("fragmetto@example.org");
inline const QString kHomePage = QStringLiteral(FRAGMETTO_HOME_PAGE);
inline const QString kLegalNotice = QStringLiteral("Program darmowy, bez żadnej gwarancji.");

}  // namespace ProgramInfo
