/*
 * Words a failed whole-file write for the user, from the language's text and the system's error
 * number.
 */
#include "foundation/FileWriting.h"

#include <cstring>

#include "foundation/LanguageTexts.h"
#include "vb/Strings.h"

namespace client {
namespace {

constexpr int kTextNotWrittenWhole = 1103;

}  // namespace

QString WholeFileFailureText(int language, const QString& path, const os::WholeFileWriter::Result& result) {
    if (result.Ok()) return {};
    QString text = FillTextMarks(GetLanguageText(language, kTextNotWrittenWhole), {path});
    // Error 0 carries no system reason, so no second line; strerror answers in the locale's
    // encoding.
    if (result.error != 0) text += vb::kCrLf + QString::fromLocal8Bit(std::strerror(result.error));
    return text;
}

}  // namespace client
