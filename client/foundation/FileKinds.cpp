#include "foundation/FileKinds.h"

#include "foundation/EditionProfile.h"
#include "foundation/LanguageTexts.h"

namespace client {

namespace {

// The texts of the kinds' names.
constexpr int kTextRingtone = 1141;
constexpr int kTextLogo = 1142;
constexpr int kTextPicture = 1143;
constexpr int kTextTextFile = 1144;
constexpr int kTextDatabase = 1145;  // "<???> database", the product's name in it

ui::FileKind Kind(int language, FileKindOf kind, bool own) {
    const auto text = [language](int n) { return GetLanguageText(language, n); };
    switch (kind) {
        case FileKindOf::Ringtone:
            // The program reads ringtones from text files too; elsewhere a "*.txt" is a text file.
            return {own ? QStringList{"*.ott", "*.txt"} : QStringList{"*.ott"}, text(kTextRingtone)};
        case FileKindOf::Logo:
            return {{"*.bmp"}, text(kTextLogo)};
        case FileKindOf::Picture:
            return {{"*.jpg", "*.gif", "*.bmp"}, text(kTextPicture)};
        case FileKindOf::TextFile:
            return {{"*.txt"}, text(kTextTextFile)};
        case FileKindOf::Database:
            return {{"*.db"},
                    text(kTextDatabase).replace(QStringLiteral("<\?\?\?>"), QString::fromLatin1(edition::kProductName))};
    }
    return {};
}

}  // namespace

std::vector<ui::FileKind> ProgramFileKinds(int language, FileKindOf own) {
    std::vector<ui::FileKind> kinds{Kind(language, own, true)};
    // A logo is a picture to every other chooser.
    for (FileKindOf other : {FileKindOf::Database, FileKindOf::Ringtone, FileKindOf::TextFile, FileKindOf::Picture}) {
        if (other != own) kinds.push_back(Kind(language, other, false));
    }
    return kinds;
}

}  // namespace client
