// Fixed facts about the program that its windows show and link to.
#pragma once

#include <QString>

namespace ProgramInfo {

inline const QString kTitle = QStringLiteral("Fragmetto v1.2.3");
inline const QString kAuthor = QStringLiteral("Zespół Fragmetto");
inline const QString kAuthorMail = QStringLiteral("fragmetto@example.org");
inline const QString kHomePage = QStringLiteral("https://fragmetto.example.org/");
inline const QString kLegalNotice = QStringLiteral("Program darmowy, bez żadnej gwarancji.");

}  // namespace ProgramInfo
