/*
 * Keeps one language number in a small file in the key folder and uses it to choose the language
 * of early message boxes. Reading falls back to English, and writing happens only for a known
 * language that differs from the stored one.
 */
#include "foundation/LastLanguage.h"

#include <QDir>

#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/QtTranslations.h"
#include "os/DataProtection.h"
#include "os/FileSystem.h"
#include "os/WholeFile.h"

namespace client {

namespace {

QString LanguageFile() {
    return QDir(os::KeyFileDataProtection::DefaultKeyFolder()).filePath(QStringLiteral("language"));
}

bool Known(int language) {
    return language >= kLanguageEnglish && language <= kLanguageSpanish;
}

}  // namespace

int LastUsedLanguage() {
    const os::FileRead read = os::ReadRegularFile(LanguageFile(), 16);
    // A failed read and content that is not a number both give 0, which Known rejects.
    const int language = read.Ok() ? read.bytes.trimmed().toInt() : 0;
    return Known(language) ? language : kLanguageEnglish;
}

void RememberLanguage(int language) {
    if (!Known(language)) return;
    const QString path = LanguageFile();
    const os::FileRead read = os::ReadRegularFile(path, 16);
    if (read.Ok() && read.bytes.trimmed().toInt() == language) return;
    if (!QDir().mkpath(os::KeyFileDataProtection::DefaultKeyFolder())) return;
    os::WriteFileWhole(path, QByteArray::number(language) + '\n');
}

ui::MsgBoxResult ShowStartMessage(const QString& text, ui::MsgBoxIcon icon, int language, ui::MsgBoxButtons buttons) {
    // Must come before the box is shown, so that its standard buttons get their texts in this
    // language.
    InstallQtTranslations(static_cast<int16_t>(Known(language) ? language : kLanguageEnglish));
    return ui::MsgBox(text, buttons, icon, ui::MsgBoxDefault::Button1, QString::fromLatin1(edition::kApplicationTitle));
}

}  // namespace client
