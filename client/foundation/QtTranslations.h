#pragma once
// Qt's own texts in the program's language: the standard buttons of message boxes, the file and
// font dialogs and the context menus of text boxes. They come from the Qt translations of the
// system ("qtbase_de.qm", "qtbase_es.qm" in Qt's translations folder; Debian package
// qt6-translations-l10n).
//
//   client::InstallQtTranslations(state.Language);   // at start-up and on every language switch
#include <cstdint>

namespace client {

// Puts Qt's translation for the language (1 English, 2 German, 3 Spanish) in place of the one
// installed before; English and any other language use Qt's built-in English texts. True when
// the language's texts are in place; false when its translation cannot be loaded (Qt's texts
// then stay English) or there is no application object.
bool InstallQtTranslations(int16_t language);

}  // namespace client
