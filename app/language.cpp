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
    // The language's name as its catalogues are named: "en", or that of the core's catalogue
    // ("de", "pt_BR"); a catalogue not there under it is looked for under the language alone.
    const QString name = language == fragmetto::Language::Polish ? QStringLiteral("pl")
                         : language == fragmetto::Language::English
                             ? QStringLiteral("en")
                             : QString::fromStdString(fragmetto::CurrentLanguageName());
    // Qt's own texts first: a translator installed later is asked first, and the windows' own
    // contexts are the program's classes, which Qt's catalogue does not have anyway.
    if (qtToo) Install(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The windows' texts are Polish in the code: only the other languages need a catalogue.
    if (language != fragmetto::Language::Polish) Install(QStringLiteral(":/i18n/fragmetto_") + name);
}

void InstallTranslationsOfEnvironment()
{
    const bool asked = fragmetto::LanguageAskedFor([](const char* name) { return std::getenv(name); }).has_value();
    InstallTranslations(fragmetto::CurrentLanguage(), asked);
}
