#include "language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cstdlib>
#include <vector>

namespace {

// The translators this module installed, to be replaced by the next choice.
std::vector<QPointer<QTranslator>>& Installed()
{
    static std::vector<QPointer<QTranslator>> installed;
    return installed;
}

void Install(const QString& file, const QString& folder = QString())
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file, folder) && QCoreApplication::installTranslator(translator)) {
        Installed().emplace_back(translator);
    } else {
        delete translator;
    }
}

}  // namespace

fragmetto::CatalogueFinder EmbeddedCatalogues()
{
    return [](const std::string& language) -> std::optional<std::string> {
        QFile file(QStringLiteral(":/i18n/messages/%1.mo").arg(QString::fromStdString(language)));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll().toStdString();
    };
}

void InstallTranslations(fragmetto::Language language, bool qtToo)
{
    for (const QPointer<QTranslator>& translator : Installed()) {
        if (!translator) continue;
        QCoreApplication::removeTranslator(translator);
        delete translator.data();
    }
    Installed().clear();
    const bool english = language == fragmetto::Language::English;
    // Qt's own texts first: a translator installed later is asked first, and the windows' own
    // contexts are the program's classes, which Qt's catalogue does not have anyway.
    if (qtToo)
        Install(english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_pl"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The windows' texts are Polish in the code: only English needs a catalogue.
    if (english) Install(QStringLiteral(":/i18n/fragmetto_en.qm"));
}

void InstallTranslationsOfEnvironment()
{
    const bool asked = fragmetto::LanguageAskedFor([](const char* name) { return std::getenv(name); }).has_value();
    InstallTranslations(fragmetto::CurrentLanguage(), asked);
}
