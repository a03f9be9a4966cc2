// The three text tables of the client (texts/en.txt, de.txt, es.txt) read from the source tree.
// Line form: <number><TAB><text>, UTF-8, LF; "\\", "\t", "\n", "\r" are escapes; lines starting
// with "#" and empty lines are ignored. English text N, German N + 5000, Spanish N + 10000.
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Loads the three tables once for the whole suite, then checks each for form and number range and
// all of them against one another. Loading does not stop at a bad line: it collects problems,
// which FilesAreWellFormed reports, and keeps what could be read. German and Spanish tables are
// also kept shifted to the English numbers, so most tests look up one key in each language; the
// range test and the quoted German texts use the numbers as they stand in the files. The tests
// only read the shared tables, so their order does not matter.
constexpr int kGermanOffset = 5000;
// The two offsets also bound the ranges: English runs from 1 to 4999, German from 5001 to 9999,
// Spanish from 10001 to 14999.
constexpr int kSpanishOffset = 10000;

using TextTable = std::map<int, QString>;

// Both parts can be filled at once: an entry with a bad escape or an empty text is reported and
// still stored, so a non-empty table alone does not mean that the file was good.
struct LoadedTable {
    TextTable texts;
    QStringList problems;  // malformed lines, duplicates, bad escapes
};

// Works in one pass from left to right. An unknown escape clears ok and drops both characters, so
// a\qb gives "ab"; the rest is still converted. Successive replacements would not do, as they
// could take the second half of an escaped backslash for the start of another escape.
QString Unescape(const QString& raw, bool* ok) {
    QString out;
    out.reserve(raw.size());
    *ok = true;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        // A backslash at the very end has nothing to escape; reading on would go past the text.
        if (i + 1 >= raw.size()) {
            *ok = false;
            break;
        }
        // Moves past the escaped character, so two backslashes followed by n give one backslash
        // and the letter n, not a line feed.
        const QChar next = raw.at(++i);
        if (next == u'\\') {
            out.append(u'\\');
        } else if (next == u't') {
            out.append(u'\t');
        } else if (next == u'n') {
            out.append(u'\n');
        } else if (next == u'r') {
            out.append(u'\r');
        } else {
            *ok = false;
        }
    }
    return out;
}

// Problems carry file and line, so that one run names all the bad lines.
LoadedTable LoadTable(const QString& fileName) {
    LoadedTable table;
    QFile file(QStringLiteral(SMSVANTOR_TEXT_TABLES_DIR "/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // The table stays empty here, and the range test then fails as well.
        table.problems << QStringLiteral("cannot open %1").arg(file.fileName());
        return table;
    }
    const QByteArray bytes = file.readAll();
    // Looks for real carriage returns in the raw bytes; the escape, written as a backslash and an
    // r, does not count.
    if (bytes.contains('\r')) table.problems << QStringLiteral("%1 contains CR").arg(fileName);
    // Stateless makes a UTF-8 sequence cut off at the end of the file an error, instead of keeping
    // it for a further call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode returns an object that converts only when it is assigned to a string. Naming the type
    // QString forces this here, before hasError is asked; with auto the error would not be known
    // yet.
    const QString content = decoder.decode(bytes);
    if (decoder.hasError()) table.problems << QStringLiteral("%1 is not valid UTF-8").arg(fileName);
    // The first tab ends the number, so "5213", a tab and "Vorname" give number 5213 and that
    // text.
    static const QRegularExpression lineForm(QStringLiteral("^([0-9]+)\t(.*)$"));
    int lineNumber = 0;
    for (const QString& line : content.split(u'\n')) {
        // Counted before comments and empty lines are skipped, so the reported number is the one
        // an editor shows.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QRegularExpressionMatch m = lineForm.match(line);
        if (!m.hasMatch()) {
            table.problems << QStringLiteral("%1:%2 malformed").arg(fileName).arg(lineNumber);
            continue;
        }
        // A number too large for int becomes 0, which the range test refuses in each language.
        const int number = m.captured(1).toInt();
        bool escapesOk = true;
        const QString text = Unescape(m.captured(2), &escapesOk);
        if (!escapesOk) table.problems << QStringLiteral("%1:%2 bad escape").arg(fileName).arg(lineNumber);
        if (text.isEmpty()) table.problems << QStringLiteral("%1:%2 empty text").arg(fileName).arg(lineNumber);
        // emplace keeps the first text of a number; a later one is reported and dropped.
        if (!table.texts.emplace(number, text).second) {
            table.problems << QStringLiteral("%1:%2 duplicate number %3").arg(fileName).arg(lineNumber).arg(number);
        }
    }
    return table;
}

// Texts by their English number, so the three tables compare key for key.
TextTable ByEnglishNumber(const TextTable& table, int offset) {
    TextTable result;
    // With offset 5000 German 5213 becomes 213. The same amount is taken from each number, so no
    // two can fall together. Numbers outside their range are not caught here but by the range
    // test.
    for (const auto& [number, text] : table) result.emplace(number - offset, text);
    return result;
}

// The tables are static because gtest makes a new fixture object for each test, and reading the
// files each time would be waste.
class TextTables : public ::testing::Test {
protected:
    // The loaded tables come first, as the shifted ones are made from them. English numbers are
    // the keys already, so that table is just copied.
    static void SetUpTestSuite() {
        english_ = new LoadedTable(LoadTable(QStringLiteral("en.txt")));
        german_ = new LoadedTable(LoadTable(QStringLiteral("de.txt")));
        spanish_ = new LoadedTable(LoadTable(QStringLiteral("es.txt")));
        en_ = new TextTable(english_->texts);
        de_ = new TextTable(ByEnglishNumber(german_->texts, kGermanOffset));
        es_ = new TextTable(ByEnglishNumber(spanish_->texts, kSpanishOffset));
    }
    static void TearDownTestSuite() {
        delete english_;
        delete german_;
        delete spanish_;
        delete en_;
        delete de_;
        delete es_;
    }

    // These look up by English number in each language. A missing number makes at() throw, which
    // fails the test that asked.
    static const QString& En(int n) { return en_->at(n); }
    static const QString& De(int n) { return de_->at(n); }
    static const QString& Es(int n) { return es_->at(n); }

    // Points into the fixture's tables and owns nothing.
    struct Language {
        const char* name;
        const TextTable* texts;
    };
    // Built at each call, because the pointers are null until the suite has been set up.
    static std::vector<Language> Translations() { return {{"German", de_}, {"Spanish", es_}}; }

    static LoadedTable* english_;
    static LoadedTable* german_;
    static LoadedTable* spanish_;
    static TextTable* en_;
    static TextTable* de_;
    static TextTable* es_;
};

LoadedTable* TextTables::english_ = nullptr;
LoadedTable* TextTables::german_ = nullptr;
LoadedTable* TextTables::spanish_ = nullptr;
TextTable* TextTables::en_ = nullptr;
TextTable* TextTables::de_ = nullptr;
TextTable* TextTables::es_ = nullptr;

// Leaves the texts out, so that tables in different languages can be compared for the numbers they
// hold.
std::set<int> Keys(const TextTable& table) {
    std::set<int> keys;
    for (const auto& entry : table) keys.insert(entry.first);
    return keys;
}

// Counts plain blanks only, not tabs; a text of nothing but blanks gives its full length.
int LeadingBlanks(const QString& text) {
    int n = 0;
    while (n < text.size() && text.at(n) == u' ') ++n;
    return n;
}

// File patterns such as "*.txt", "*.ott;*.txt" or "*.*", in the order they appear, joined by blanks.
std::string FilePatterns(const QString& text) {
    // A match ends at the first character that is no letter, digit or asterisk, such as ";", ")"
    // or "|". "Text (*.txt)|*.ott;*.txt" therefore gives "*.txt *.ott *.txt", repeats included.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.[A-Za-z0-9*]+"));
    QStringList found;
    // next() moves the iterator on, so the loop has no step of its own.
    for (auto it = pattern.globalMatch(text); it.hasNext();) found << it.next().captured(0);
    return found.join(u' ').toStdString();
}

// The numbers of `expected` that `actual` lacks and those it has beyond them.
std::string Difference(const std::set<int>& expected, const std::set<int>& actual) {
    // For expected {1, 2} and actual {2, 3} the result is "missing: 1 / extra: 3". It goes with
    // the failed comparison of two sets, where gtest cuts long printouts short.
    std::string missing, extra;
    for (int n : expected)
        if (!actual.count(n)) missing += " " + std::to_string(n);
    for (int n : actual)
        if (!expected.count(n)) extra += " " + std::to_string(n);
    return "missing:" + missing + " / extra:" + extra;
}

TEST_F(TextTables, FilesAreWellFormed) {
    for (const LoadedTable* table : {english_, german_, spanish_}) {
        EXPECT_TRUE(table->problems.isEmpty()) << table->problems.join(u'\n').toStdString();
    }
}

TEST_F(TextTables, NumbersLieInTheRangeOfTheirLanguage) {
    // The map is ordered, so its first and last keys are the lowest and the highest number, and
    // checking these two covers the rest. On an empty map they do not exist, hence the ASSERT
    // before each pair.
    ASSERT_FALSE(english_->texts.empty());
    EXPECT_GE(english_->texts.begin()->first, 1);
    EXPECT_LT(english_->texts.rbegin()->first, kGermanOffset);
    ASSERT_FALSE(german_->texts.empty());
    EXPECT_GE(german_->texts.begin()->first, kGermanOffset + 1);
    EXPECT_LT(german_->texts.rbegin()->first, kSpanishOffset);
    ASSERT_FALSE(spanish_->texts.empty());
    EXPECT_GE(spanish_->texts.begin()->first, kSpanishOffset + 1);
    EXPECT_LT(spanish_->texts.rbegin()->first, kSpanishOffset + kGermanOffset);
}

// The fixed count catches an entry removed from all three tables together, which comparing the
// keys with one another would let pass. New texts belong above 1000, or the count changes.
TEST_F(TextTables, EveryEnglishTextIsTranslated) {
    // The texts of the original table (numbers below 1000) are all there; texts added since
    // (from 1001 on) are checked with them below.
    EXPECT_EQ(std::count_if(en_->begin(), en_->end(), [](const auto& text) { return text.first < 1000; }), 689);
    std::set<int> germanExpected = Keys(*en_);
    // Were one of these numbers in the English table, the insert below would change nothing and
    // the exception would go stale unnoticed.
    EXPECT_EQ(germanExpected.count(365), 0u);
    EXPECT_EQ(germanExpected.count(455), 0u);
    germanExpected.insert({365, 455});  // German-only texts
    EXPECT_EQ(Keys(*de_), germanExpected) << Difference(germanExpected, Keys(*de_));
    EXPECT_EQ(Keys(*es_), Keys(*en_)) << Difference(Keys(*en_), Keys(*es_));
}

TEST_F(TextTables, TranslationsKeepMarksSeparatorsPatternsAndLeadingBlanks) {
    const QString mark = QStringLiteral(
        "<??"
        "?>");  // split so that no trigraph forms
    for (const auto& [number, english] : *en_) {
        for (const Language& language : Translations()) {
            // find rather than at(), so that one missing translation does not end the checks of
            // the others.
            const auto found = language.texts->find(number);
            if (found == language.texts->end()) continue;  // reported by EveryEnglishTextIsTranslated
            const QString& text = found->second;
            SCOPED_TRACE(std::string(language.name) + " text for " + std::to_string(number) + ": " +
                         text.toStdString());
            EXPECT_EQ(text.count(mark), english.count(mark));
            // An equal number of separators means an equal number of parts when a filter text is
            // split.
            EXPECT_EQ(text.count(u'|'), english.count(u'|'));
            // Order counts as well: a translation that swaps two filters fails even though it
            // names the same patterns.
            EXPECT_EQ(FilePatterns(text), FilePatterns(english));
            // Blanks at the end are not compared.
            EXPECT_EQ(LeadingBlanks(text), LeadingBlanks(english));
        }
    }
}

TEST_F(TextTables, FileDialogFiltersComeInDescriptionPatternPairs) {
    for (const TextTable* table : {en_, de_, es_}) {
        for (const auto& [number, text] : *table) {
            if (!text.contains(u'|')) continue;
            SCOPED_TRACE(std::to_string(number) + ": " + text.toStdString());
            const QStringList parts = text.split(u'|');
            // "A|*.txt|B|*.*" gives four parts, two pairs. A separator at the end would add an
            // empty fifth part and fail here.
            ASSERT_EQ(parts.size() % 2, 0);
            // i stands on the patterns (1, 3, ...), with the description just before each.
            for (qsizetype i = 1; i < parts.size(); i += 2) {
                EXPECT_FALSE(parts[i - 1].trimmed().isEmpty());
                // Only the start is checked, so a list such as "*.ott;*.txt" passes.
                EXPECT_TRUE(parts[i].startsWith(QStringLiteral("*."))) << "pattern " << parts[i].toStdString();
            }
        }
    }
}

// Keys are the German numbers as in the file, so the lookup uses the loaded table, not the shifted
// one.
TEST_F(TextTables, QuotedGermanTextsStandAsQuoted) {
    const std::map<int, const char*> quoted = {
        {5162, "Betreiberlogo"},
        {5164, "Ringtone"},
        {5186, "Verfügbares Guthaben"},
        {5213, "Vorname"},
        {5214, "Anrede"},
        {5215, "Grussformel"},
        {5234, "<Name>"},
        {5235, "<Handynummer>"},
        {5420, "Der Verbindungsaufbau ist fehlgeschlagen"},
        {5450, "Ihr momentanes Guthaben beträgt"},
        {5451, "Credits."},
        {5455, "Es wurden"},
        {5480, "Arabisch, Asiatisch, Griechisch... (Unicode Text SMS)"},
        {5488, "Credits"},
        {5533, "Kostenstelle"},
        {5551, "SMS Jobfile, erstellt"},
    };
    for (const auto& [number, text] : quoted) {
        const auto found = german_->texts.find(number);
        // ASSERT, because the next line would read through end() if the number were missing.
        ASSERT_NE(found, german_->texts.end()) << number;
        EXPECT_EQ(found->second, QString::fromUtf8(text)) << number;
    }
}

// A translator may not touch these parts, as program or gateway look for them literally. 897 and
// 898 must be identical in all three languages, while 818 and 985 may be translated around the
// mark. Placeholders 234 to 238 are held equal for Spanish only.
TEST_F(TextTables, TextsReadBackByMachineStayTheSame) {
    // The memo keys are read back by their English names whatever the language.
    for (int n : {897, 898}) {
        EXPECT_EQ(De(n), En(n)) << n;
        EXPECT_EQ(Es(n), En(n)) << n;
    }
    // The gateway puts the code in place of this mark.
    for (int n : {818, 985}) {
        EXPECT_TRUE(En(n).contains(QStringLiteral("<UnlockCode>"))) << n;
        EXPECT_TRUE(De(n).contains(QStringLiteral("<UnlockCode>"))) << n;
        EXPECT_TRUE(Es(n).contains(QStringLiteral("<UnlockCode>"))) << n;
    }
    // Sending replaces only the English and German placeholders, so the Spanish placeholder
    // list offers the English ones.
    for (int n = 234; n <= 238; ++n) EXPECT_EQ(Es(n), En(n)) << n;
}

TEST_F(TextTables, SmsTypeNamesIdentifyOneTypeAcrossEnglishAndGerman) {
    // A job stores its type by name; reading it back compares with the English, then the German names.
    const std::vector<int> typeNameTexts = {161, 162, 163, 164, 165, 166, 480, 478, 167};
    // Both orders of each pair are visited, since the first comparison is one-sided: German 161
    // against English 162 says nothing about English 161 against German 162.
    for (size_t a = 0; a < typeNameTexts.size(); ++a) {
        const int na = typeNameTexts[a];
        EXPECT_FALSE(De(na).isEmpty());
        EXPECT_LE(De(na).size(), 53) << na;
        EXPECT_LE(Es(na).size(), 53) << na;
        for (size_t b = 0; b < typeNameTexts.size(); ++b) {
            // The same type may bear the same name in both languages; reading it back still finds
            // that type.
            if (a == b) continue;
            const int nb = typeNameTexts[b];
            EXPECT_NE(De(na), En(nb)) << na << " vs " << nb;
            EXPECT_NE(De(na), De(nb)) << na << " vs " << nb;
            EXPECT_NE(En(na), En(nb)) << na << " vs " << nb;
        }
    }
}

TEST_F(TextTables, DefaultFieldCaptionsSurviveCaptionCleaning) {
    // Letters, digits, the six German umlauts, "/", "(", ")" are kept by the caption cleaner; the
    // blank is its replacement and so stays as well.
    static const QRegularExpression keptOnly(QStringLiteral("^[A-Za-z0-9\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc/() ]+$"));
    // A caption with any other character, such as a comma, a hyphen or an accented Spanish letter,
    // would be changed by the cleaner and no longer equal its text. An empty caption fails too, as
    // the pattern wants at least one character.
    for (int n : {213, 214, 215, 531, 532, 533, 534, 535, 536}) {
        EXPECT_TRUE(keptOnly.match(En(n)).hasMatch()) << n;
        EXPECT_TRUE(keptOnly.match(De(n)).hasMatch()) << n;
        EXPECT_TRUE(keptOnly.match(Es(n)).hasMatch()) << n;
    }
}

TEST_F(TextTables, TextsNameThisPlatform) {
    // Compared with upper and lower case as written, anywhere in a text.
    const QStringList foreign = {QStringLiteral("*.mdb"), QStringLiteral("Access 2000"),
                                 QStringLiteral("Internet Explorer"), QStringLiteral("Windows")};
    for (const TextTable* table : {en_, de_, es_}) {
        for (const auto& [number, text] : *table) {
            for (const QString& word : foreign)
                EXPECT_FALSE(text.contains(word)) << number << ": " << text.toStdString();
        }
    }
    for (const TextTable* table : {en_, de_, es_}) {
        // Text 342 has to offer database files first and then any file, in each language; the
        // comparison covers order and repeats.
        EXPECT_EQ(FilePatterns(table->at(342)), "*.db *.db *.* *.*");
    }
    EXPECT_EQ(En(411), QStringLiteral("Open current Database"));
}

}  // namespace
