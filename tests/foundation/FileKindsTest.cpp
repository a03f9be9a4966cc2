// The program's kinds of file as its file dialogs name them, in each language and chooser.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "support/UiTestSupport.h"
#include "foundation/FileKinds.h"
#include "foundation/LanguageTexts.h"
#include "ui/FileIconsByName.h"

using client::FileKindOf;

namespace {

// One row: the chooser asked, a file name, and the text number expected for the pair.
struct Case {
    FileKindOf chooser;
    const char* file;
    int text;  // the kind's text; 0 for none of the program's kinds
};

// The same extension can get a different answer in another chooser: "tune.txt" is a ringtone in
// the ringtone chooser, while "notes.txt" in the logo chooser is a text file.
TEST(FileKinds, EachChooserNamesItsOwnKindFirstAndTheOthersByTheirExtensions) {
    uitest::EnsureGuiApplication();
    const Case cases[] = {
        {FileKindOf::Ringtone, "tune.ott", 1141},   {FileKindOf::Ringtone, "Tune.OTT", 1141},
        {FileKindOf::Ringtone, "tune.txt", 1141},   {FileKindOf::Ringtone, "logo.bmp", 1143},
        {FileKindOf::Ringtone, "SMSVantor.db", 1145}, {FileKindOf::Logo, "logo.bmp", 1142},
        {FileKindOf::Logo, "tune.ott", 1141},       {FileKindOf::Logo, "notes.txt", 1144},
        {FileKindOf::Picture, "logo.bmp", 1143},    {FileKindOf::Picture, "beach.JPG", 1143},
        {FileKindOf::Picture, "anim.gif", 1143},    {FileKindOf::TextFile, "numbers.txt", 1144},
        {FileKindOf::TextFile, "tune.ott", 1141},   {FileKindOf::Database, "SMSVantor.db", 1145},
        {FileKindOf::Database, "SMSVantor.db-wal", 0}, {FileKindOf::Database, "letter.odt", 0},
    };
    // Built without the program's kinds, it supplies the expected name for rows with text 0.
    const ui::FileIconsByName desktop;
    for (int language = 1; language <= 3; ++language) {
        for (const Case& c : cases) {
            // The folder is made up, so the kind has to come from the name alone.
            const QFileInfo file(QStringLiteral("/nowhere/") + QLatin1String(c.file));
            const ui::FileIconsByName program(client::ProgramFileKinds(language, c.chooser));
            QString expected = c.text ? client::GetLanguageText(language, c.text) : desktop.type(file);
            // Some kind texts carry a placeholder for the product name; a text without one passes
            // through unchanged.
            expected.replace(QStringLiteral("<\?\?\?>"), QStringLiteral("SMS Vantor"));
            // Keeps two empty texts from counting as a match.
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(program.type(file), expected)
                << c.file << " in chooser " << static_cast<int>(c.chooser) << ", language " << language;
        }
    }
}

}  // namespace
