// The language the windows speak. The core chooses it from the user's settings
// (fragmetto::UseLanguageOfEnvironment): Polish, the program's own, or English (or another
// language the windows have both catalogues of, below). The windows' own
// texts are written in Polish and translated through Qt's translation system (the English
// catalogue, translations/fragmetto_en.ts, is embedded in the program), the core's messages
// through the core's gettext catalogues of the same languages, embedded too (EmbeddedCatalogues);
// Qt's own texts (file dialogs, standard buttons) come from Qt's translations for the same
// language.
#pragma once

#include <fragmetto/messages.h>

// The core's catalogues of the languages the windows speak, embedded in the program
// (:/i18n/messages/LANGUAGE.mo): the window finds its messages there, with or without
// fragmetto-cli's catalogues installed, and speaks no language it has no windows' texts for.
fragmetto::CatalogueFinder EmbeddedCatalogues();

// Installs the translations of `language` in place of any installed before: the windows' own
// texts in it, and Qt's own texts in it when `qtToo` (else Qt keeps its own English). Windows made
// afterwards speak it; the core's messages follow fragmetto::CurrentLanguage(), which this does
// not change.
void InstallTranslations(fragmetto::Language language, bool qtToo);

// At start-up, once the core has chosen the language from the environment: the windows speak it,
// and Qt's dialogs too where the user's settings asked for a language. Where they asked for none
// (the C locale), the windows are Polish and Qt's dialogs stay as Qt gives them, as the system's
// reasons in messages stay as the C library gives them.
void InstallTranslationsOfEnvironment();
