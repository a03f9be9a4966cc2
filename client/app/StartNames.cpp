#include "StartNames.h"

#include <QByteArray>
#include <QByteArrayView>

#include "foundation/LanguageTexts.h"

namespace client {
namespace {

constexpr int kTextNameNotUtf8 = 1105;

bool IsUtf8(QByteArrayView bytes) {
    return bytes.isValidUtf8();
}

}  // namespace

QString UnusableStartNameText(int argc, const char* const* argv, int language) {
    // The name as the user sees it in a file manager: each byte that is not UTF-8 as U+FFFD.
    const auto refuse = [language](const QByteArray& name) {
        return FillTextMarks(GetLanguageText(language, kTextNameNotUtf8), {QString::fromUtf8(name)});
    };
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!IsUtf8(argument)) return refuse(argument);
    }
    for (const char* variable : kFolderVariables) {
        const QByteArray value = qgetenv(variable);
        if (!IsUtf8(value)) return refuse(QByteArray(variable) + '=' + value);
    }
    return {};
}

}  // namespace client
