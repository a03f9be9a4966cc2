#include "foundation/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QTranslator>

namespace client {
namespace {

// The translator lives as a child of the application object, so it goes with it.
struct Installed {
    QPointer<QTranslator> translator;
    int16_t language = 1;
};

Installed& Current() {
    static Installed current;
    return current;
}

// The file name of Qt's translation for the language, empty for Qt's own English.
QString TranslationName(int16_t language) {
    switch (language) {
        case 2:
            return QStringLiteral("qtbase_de");
        case 3:
            return QStringLiteral("qtbase_es");
        default:
            return QString();
    }
}

}  // namespace

bool InstallQtTranslations(int16_t language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    Installed& current = Current();
    const QString name = TranslationName(language);
    // The same language again (every window's texts are set again) changes nothing.
    if (name == TranslationName(current.language) && (name.isEmpty() || current.translator)) return true;

    delete current.translator.data();  // a translator leaves the application when it goes
    current.language = language;
    if (name.isEmpty()) return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current.translator = translator;
    return true;
}

}  // namespace client
