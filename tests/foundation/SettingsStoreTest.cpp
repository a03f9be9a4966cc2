/*
 * Exercises reading and writing of settings as texts in the Settings table, and the loaders that
 * carry them on into a ClientState and a main window. The fixture opens a temporary database and
 * puts a store over it. Tests plant rows with Insert or with the store's own Put methods, then
 * check what the store returns, what Rows finds in the table, or what the loaders leave in the
 * state and in a fake window. Insert and Rows go around the store, so a test can plant values the
 * store would not write itself and see the exact text it leaves behind. Loader tests that try
 * several cases empty the table first, because a key left from one case would decide the next.
 */
#include "foundation/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "db/DataControl.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "os/DataProtection.h"
#include "support/FoundationFakes.h"
#include "vb/VbError.h"

namespace {

using namespace client;

// Members are built in the order they are declared, whatever the initializer list says: the
// database needs the file, the protection needs the key folder, and the store needs both results.
// Keep that order when adding a member. Destruction runs backwards, so the store goes before the
// database and folders it relies on.
class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStoreTest()
        : database(file.Open()),
          protection(std::make_shared<os::KeyFileDataProtection>(keys.filePath(QStringLiteral("mine")))),
          store(database, protection) {}

    // The stored rows as "key=value" in row order.
    QStringList Rows() {
        // The query has no ORDER BY, so tests that expect two rows rely on the table giving them
        // back in the order they were inserted.
        QStringList rows;
        for (db::Recordset rs(database, QStringLiteral("select * from Settings")); !rs.Eof(); rs.MoveNext()) {
            rows << rs.Value(QStringLiteral("SettingType")).toString() + QLatin1Char('=') +
                        rs.Value(QStringLiteral("SettingValue")).toString();
        }
        return rows;
    }
    void Insert(const QString& key, const QVariant& value) {
        // Key and value are bound as parameters, so quotes need no escaping and an invalid
        // QVariant can stand for NULL. Nothing is converted, protected or matched against existing
        // rows, which lets a test plant a clear password or a second row of the same key.
        database.Execute(QStringLiteral("insert into Settings (SettingType, SettingValue) values (?, ?)"),
                         {key, value});
    }

    dbtest::TempDatabase file;
    // This member shares its name with the namespace used in keys::JobRemarksField and the like.
    // Both work side by side because a name before :: is looked up among namespaces and types
    // only, not among objects.
    QTemporaryDir keys;
    db::Database database;
    // Shared ownership lets a test build a second store with the same protection, and so the same
    // key, as the fixture's store.
    std::shared_ptr<os::DataProtection> protection;
    SettingsStore store;
};

// A number is the leading numeric part of the text: blanks are skipped, so " 3 4" gives 34, a
// comma ends it, so "1,5" gives 1, and &H10 is read as hexadecimal 16. A boolean is true only for
// the exact text TRUE; "true", "1" and " TRUE" are all false.
TEST_F(SettingsStoreTest, TypedReadsOfStoredTexts) {
    const struct {
        const char* stored;  // nullptr: SettingValue is NULL
        const char* text;
        double number;
        bool boolean;
    } cases[] = {
        {"TRUE", "TRUE", 0, true},    {"true", "true", 0, false},   {"1", "1", 1, false},
        {"FALSE", "FALSE", 0, false}, {" TRUE", " TRUE", 0, false}, {"12abc", "12abc", 12, false},
        {"abc12", "abc12", 0, false}, {"1.5", "1.5", 1.5, false},   {"-2", "-2", -2, false},
        {" 3 4", " 3 4", 34, false},  {"1,5", "1,5", 1, false},     {"&H10", "&H10", 16, false},
        {"", "", 0, false},           {nullptr, "", 0, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets a key of its own, so rows of earlier cases can stay in the table without
        // being matched.
        const QString key = QStringLiteral("Key%1").arg(i++);
        Insert(key, c.stored ? QVariant(QString::fromLatin1(c.stored)) : QVariant());
        EXPECT_EQ(store.GetSettingFromDatabase(key, SettingType::Text, QStringLiteral("d")),
                  QString::fromLatin1(c.text));
        // The defaults 99 here and true below differ from what unusable texts are expected to
        // give. A row holding "abc12" or NULL must therefore yield 0 and false: the default stands
        // in for a missing row, not for a bad value.
        const QVariant number = store.GetSettingFromDatabase(key, SettingType::Number, 99);
        // Even a whole number such as "1" comes back as a double, so callers can rely on one type.
        EXPECT_EQ(number.userType(), QMetaType::Double);
        EXPECT_EQ(number.toDouble(), c.number) << (c.stored ? c.stored : "NULL");
        EXPECT_EQ(store.GetSettingFromDatabase(key, SettingType::Boolean, true).toBool(), c.boolean)
            << (c.stored ? c.stored : "NULL");
    }
}

TEST_F(SettingsStoreTest, MissingKeysGiveTheDefaultUnchanged) {
    // The default is not converted to the requested type: a text given as the default of a number
    // comes back as that text.
    EXPECT_EQ(store.GetSettingFromDatabase(QStringLiteral("Missing"), SettingType::Number, QStringLiteral("x")),
              QVariant(QStringLiteral("x")));
    // An invalid default stays invalid instead of turning into an empty text, so a caller can tell
    // a missing row from an empty one.
    EXPECT_FALSE(store.GetSettingFromDatabase(QStringLiteral("Missing"), SettingType::Text, QVariant()).isValid());
    EXPECT_EQ(store.GetNumber(QStringLiteral("Missing"), -1), -1);
    EXPECT_TRUE(store.GetBoolean(QStringLiteral("Missing"), true));
    EXPECT_EQ(store.GetText(QStringLiteral("Missing"), QStringLiteral("DEFAULT")), QStringLiteral("DEFAULT"));
    EXPECT_TRUE(Rows().isEmpty());  // reading never adds a row
}

// Numbers are stored with a point and without a needless fraction, negative zero loses its sign,
// and 1e20 takes the exponent form 1E+20. A text given as a number is cut to its numeric start, so
// "12abc" is stored as 12.
TEST_F(SettingsStoreTest, WritesStoreTextsByType) {
    const struct {
        QVariant value;
        SettingType type;
        const char* stored;
    } cases[] = {
        {2.5, SettingType::Number, "2.5"},
        {-1, SettingType::Number, "-1"},
        {3, SettingType::Number, "3"},
        {0.1, SettingType::Number, "0.1"},
        {-0.0, SettingType::Number, "0"},
        {123456789012.0, SettingType::Number, "123456789012"},
        {1e20, SettingType::Number, "1E+20"},
        {QStringLiteral("12abc"), SettingType::Number, "12"},
        {true, SettingType::Boolean, "TRUE"},
        {false, SettingType::Boolean, "FALSE"},
        {QStringLiteral("O'Brien; drop table Settings"), SettingType::Text, "O'Brien; drop table Settings"},
        {QVariant(), SettingType::Text, ""},
        {1.5, SettingType::Text, "1.5"},
    };
    for (const auto& c : cases) {
        store.PutSettingIntoDatabase(QStringLiteral("Value"), c.value, c.type);
        // All cases write the same key, so comparing the whole table also proves that each write
        // replaces the row instead of adding another.
        EXPECT_EQ(Rows(), QStringList{QStringLiteral("Value=") + QString::fromLatin1(c.stored)}) << c.stored;
    }
    // Read back as written.
    store.PutNumber(QStringLiteral("Half"), 2.5);
    EXPECT_EQ(store.GetNumber(QStringLiteral("Half"), 0), 2.5);
    store.PutBoolean(QStringLiteral("SingleSMSUseUserDefinedLifeTime"), true);
    // Written in mixed case and read in capitals: the flag must be found whatever the spelling of
    // the key.
    EXPECT_TRUE(store.GetBoolean(QStringLiteral("SINGLESMSUSEUSERDEFINEDLIFETIME"), false));
}

TEST_F(SettingsStoreTest, KeysAreCaseBlindAndKeepTheLastWritersSpelling) {
    Insert(QStringLiteral("FontName"), QStringLiteral("Arial"));
    EXPECT_EQ(store.GetText(QStringLiteral("fontname")), QStringLiteral("Arial"));
    EXPECT_EQ(store.GetText(QStringLiteral("FONTNAME")), QStringLiteral("Arial"));
    store.PutText(QStringLiteral("FONTNAME"), QStringLiteral("Courier"));
    // The write replaces the spelling of the key along with the value, and still leaves one row.
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("FONTNAME=Courier")});
    // Only ASCII letters fold, and the key must match whole.
    EXPECT_EQ(store.GetText(QStringLiteral("FontNam"), QStringLiteral("none")), QStringLiteral("none"));
    // A percent sign is an ordinary character in a key. If keys were matched as LIKE patterns,
    // this one would find the FontName row.
    EXPECT_EQ(store.GetText(QStringLiteral("FontName%"), QStringLiteral("none")), QStringLiteral("none"));
    // The first of two rows of one key is the one read and written.
    Insert(QStringLiteral("fontname"), QStringLiteral("Second"));
    EXPECT_EQ(store.GetText(QStringLiteral("FontName")), QStringLiteral("Courier"));
    store.PutText(QStringLiteral("FontName"), QStringLiteral("Times"));
    // Only the first row takes the new value and spelling; the duplicate behind it stays as it
    // was.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("FontName=Times"), QStringLiteral("fontname=Second")}));
}

TEST_F(SettingsStoreTest, KeysOnEveryPageOfALongTableAreReadAndOverwritten) {
    // 600 rows (the column widths of many windows, every family): more than two pages.
    database.Execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                       "INSERT INTO Settings (SettingType, SettingValue) SELECT printf('ColWidthX%03d', i), i FROM n"));
    // These are the first and last rows and those around multiples of 256, where a search that
    // reads the table in blocks of that size would pass from one block to the next.
    for (int i : {1, 256, 257, 513, 600}) {
        // The number is padded to three digits to match the printf above: 1 gives colwidthx001,
        // which must find ColWidthX001.
        const QString key = QStringLiteral("colwidthx%1").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(store.GetNumber(key, -1), i);
        store.PutNumber(key, i + 1000);
        EXPECT_EQ(store.GetNumber(key, -1), i + 1000);
    }
    // Still 600 rows, so each write found its row; a key missed on a later page would have been
    // added as a new one.
    EXPECT_EQ(database.Scalar(QStringLiteral("select count(*) from Settings")).toInt(), 600);
    // The planted values end at 600 and the five writes start at 1001, so exactly five rows exceed
    // 1000. The cast makes the comparison numeric; compared as texts, "2" would come after "1000".
    EXPECT_EQ(
        database.Scalar(QStringLiteral("select count(*) from Settings where CAST(SettingValue AS INTEGER) > 1000"))
            .toInt(),
        5);
}

TEST_F(SettingsStoreTest, StoreThroughTheSettingsDataControl) {
    db::DataControl dtaSettings;
    SettingsStore viaControl(dtaSettings, protection);
    // The store may be built on a control that has no database yet, but using it then throws.
    // Database name and record source must be set and Refresh called first.
    EXPECT_THROW(viaControl.GetText(QStringLiteral("Userkey")), vb::VbError);  // not bound yet
    dtaSettings.SetDatabaseName(file.Path());
    dtaSettings.SetRecordSource(QStringLiteral("select * from Settings"));
    dtaSettings.Refresh();
    viaControl.PutText(QStringLiteral("Userkey"), QStringLiteral("U1"));
    // Read through the fixture's own database on the same file, which shows that the write reached
    // the table and not just the control's records.
    EXPECT_EQ(store.GetText(QStringLiteral("userkey")), QStringLiteral("U1"));
}

TEST_F(SettingsStoreTest, PasswordIsProtectedAtRest) {
    store.PutText(QStringLiteral("Password"), QStringLiteral("s3cret"));
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    // The prefix marks a protected value, which is how a later read tells it from a clear one.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Password=PROT1:")));
    EXPECT_FALSE(rows[0].contains(QStringLiteral("s3cret")));
    EXPECT_EQ(store.GetText(QStringLiteral("PASSWORD")), QStringLiteral("s3cret"));

    // Another user's key (another key folder) cannot open it: the empty text.
    SettingsStore other(database, std::make_shared<os::KeyFileDataProtection>(keys.filePath(QStringLiteral("other"))));
    // A password that cannot be opened gives the empty text and not the caller's default, because
    // the row does exist.
    EXPECT_EQ(other.GetText(QStringLiteral("Password"), QStringLiteral("default")), QString());
    EXPECT_EQ(Rows(), rows);  // and the stored value stays as it was

    // Other keys are never protected.
    store.PutText(QStringLiteral("Userkey"), QStringLiteral("s3cret"));
    EXPECT_TRUE(Rows().contains(QStringLiteral("Userkey=s3cret")));
}

TEST_F(SettingsStoreTest, AClearPasswordIsReadAndProtectedAtOnce) {
    // Planted directly, since the store would protect the value while writing it.
    Insert(QStringLiteral("password"), QStringLiteral("old clear"));
    // This read has a side effect: it writes the password back protected, under the spelling asked
    // for. That is why the row checked below begins with Password and not password.
    EXPECT_EQ(store.GetText(QStringLiteral("Password")), QStringLiteral("old clear"));
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Password=PROT1:"))) << rows[0].toStdString();
    EXPECT_EQ(store.GetText(QStringLiteral("Password")), QStringLiteral("old clear"));

    // An empty password stays empty.
    store.PutText(QStringLiteral("Password"), QString());
    // An empty password carries no prefix, and reading it gives the empty text even when a default
    // is passed.
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Password=")});
    EXPECT_EQ(store.GetText(QStringLiteral("Password"), QStringLiteral("d")), QString());
}

TEST_F(SettingsStoreTest, APasswordIsNeverWrittenInTheClearWhenNoKeyCanBeMade) {
    QTemporaryDir blocked;
    const QString fileInTheWay = blocked.filePath(QStringLiteral("notafolder"));
    QFile f(fileInTheWay);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The key path lies below an ordinary file, so no folder and no key can be created there.
    SettingsStore noKey(database, std::make_shared<os::KeyFileDataProtection>(fileInTheWay + QStringLiteral("/k")));
    // The write has to fail before it touches the table; the empty table checked next shows that
    // no clear text was left behind.
    EXPECT_THROW(noKey.PutText(QStringLiteral("Password"), QStringLiteral("s3cret")), vb::VbError);
    EXPECT_TRUE(Rows().isEmpty());
    Insert(QStringLiteral("Password"), QStringLiteral("clear"));
    EXPECT_EQ(noKey.GetText(QStringLiteral("Password")), QStringLiteral("clear"));  // read, left as it was
}

// Values from 1 to 32767 are kept and others give 100. Rounding comes before the range check and
// takes halves to the even number: 2.5 gives 2, 1.5 gives 2, and 0.5 gives 0, which is out of
// range and so becomes 100.
TEST_F(SettingsStoreTest, StepsizeIsKeptWithinItsRange) {
    const struct {
        const char* stored;  // nullptr: no row
        int stepsize;
    } cases[] = {{nullptr, 100}, {"50", 50},    {"1", 1},     {"32767", 32767}, {"0", 100},   {"-5", 100},
                 {"32768", 100}, {"1e10", 100}, {"abc", 100}, {"2.5", 2},       {"0.5", 100}, {"1.5", 2}};
    for (const auto& c : cases) {
        database.Execute(QStringLiteral("delete from Settings"));
        if (c.stored) Insert(QStringLiteral("Stepsize"), QString::fromLatin1(c.stored));
        EXPECT_EQ(GetStepsize(store), c.stepsize) << (c.stored ? c.stored : "none");
    }
}

// ---- Loaders ----------------------------------------------------------------------------------

TEST_F(SettingsStoreTest, FontSizesOutsideSixToSeventyTwoPointsReadAsNoneStored) {
    const struct {
        const char* stored;
        double size;
    } cases[] = {{"100000", 0}, {"73", 0}, {"72", 72}, {"10.5", 10.5}, {"6", 6}, {"5.9", 0}, {"-12", 0}, {"1E+300", 0}};
    for (const auto& c : cases) {
        database.Execute(QStringLiteral("delete from Settings"));
        Insert(QStringLiteral("FontSize"), QString::fromLatin1(c.stored));
        ClientState state;
        // The window may be null: the loader then fills the state alone.
        LoadGeneralSettingsFromDatabase(store, state, nullptr);
        EXPECT_EQ(state.UserFont.FontSize, c.size) << c.stored;
    }
}

TEST_F(SettingsStoreTest, AnEmptyTableGivesEveryDefault) {
    ClientState state;
    foundationtest::FakeMainWindow window;
    // The window is passed by pointer here but by reference to LoadJobRemarksDefaults, which
    // cannot do without one.
    LoadGeneralSettingsFromDatabase(store, state, &window);
    LoadLogColumnVisibility(store, state);
    LoadJobRemarksDefaults(store, window);

    EXPECT_EQ(window.userkey, QString());
    EXPECT_EQ(window.password, QString());
    EXPECT_EQ(window.originator, QString());
    EXPECT_EQ(state.Language, 1);
    EXPECT_TRUE(window.languageMenuChecked.value(1));
    // The fallback true makes a missing entry fail, so this proves that the mark was explicitly
    // cleared and not merely never set.
    EXPECT_FALSE(window.languageMenuChecked.value(2, true));
    EXPECT_EQ(state.IPConfiguration, 1);
    EXPECT_EQ(state.UserFont, FontSettings{});
    EXPECT_TRUE(state.TextSMSEnabled);
    // Switch 0 is the text type, on by default; the other eight need a stored TRUE.
    for (int i = 1; i < 9; ++i) EXPECT_FALSE(state.SMSTypeSwitch(i)) << i;
    EXPECT_TRUE(window.options[0].enabled);
    for (int i = 1; i < 9; ++i) EXPECT_FALSE(window.options[i].enabled) << i;
    EXPECT_EQ(window.CheckedOption(), 0);
    EXPECT_TRUE(state.SaveMessagesInSendJournal);
    EXPECT_EQ(state.PhonebookVariableFieldName[1][1], QStringLiteral("First Name"));
    EXPECT_EQ(state.PhonebookVariableFieldName[1][2], QStringLiteral("Salutation"));
    EXPECT_EQ(state.PhonebookVariableFieldName[1][3], QStringLiteral("Greeting"));
    EXPECT_EQ(state.PhonebookVariableFieldName[2][1], QStringLiteral("Vorname"));
    // The first five values belong to single messages and the last five to periodic ones. In each
    // group the last three are mode, lifetime and unit, so the default modes are 1 and 3, both
    // with a lifetime of 3 in unit 0.
    const ValidityPeriodSettingsRecord expected{false, false, 1, 3, 0, false, false, 3, 3, 0};
    EXPECT_EQ(state.ValidityPeriodSettings, expected);
    for (int n = 1; n <= 18; ++n) EXPECT_TRUE(state.SendLogFieldEnabled[n]) << n;
    for (int n = 1; n <= 16; ++n) EXPECT_TRUE(state.JobLogFieldEnabled[n]) << n;
    EXPECT_EQ(window.filledCombos, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(window.jobRemarks[n], QString());
    EXPECT_FALSE(window.useOTA);
    EXPECT_TRUE(window.otaAutoDeactivation);
    EXPECT_FALSE(window.otaShowWarning);
    // Loading defaults must not store them, or they would from then on count as the user's own
    // choices.
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(SettingsStoreTest, StoredGeneralSettingsReachStateAndWindow) {
    const struct {
        const char* key;
        const char* value;
    } rows[] = {
        {"Userkey", "U-1"},
        {"Originator", "+41790000000"},
        {"Language", "2"},
        {"IPConfiguration", "2"},
        {"SpecificFontUsed", "TRUE"},
        {"FontName", "DejaVu Sans"},
        {"FontSize", "10.5"},
        {"FontBold", "TRUE"},
        {"FontItalic", "true"},
        {"UnicodeEnabled", "TRUE"},
        {"SaveMessagesInSendJournal", "FALSE"},
        {"PhonebookVariableField01", "Company"},
        {"PhonebookVariableField02", "DEFAULT"},
        {"SingleSMSUseUserDefinedLifeTime", "TRUE"},
        {"SingleSMSValidityPeriodMode", "2"},
        {"SingleSMSSpecificSettingLifeTime", "90"},
        {"SingleSMSSpecificSettingLifeTimeUnit", "1"},
        {"PeriodicSMSValidityPeriodMode", "1"},
        {"PeriodicSMSSpecificSettingLifeTime", "2.5"},
        {"SendLogFieldEnabled05", "FALSE"},
        {"JobLogFieldEnabled16", "no"},
    };
    for (const auto& r : rows) Insert(QString::fromLatin1(r.key), QString::fromLatin1(r.value));
    // The password goes through the store so that its row is protected, and the loader has to open
    // it again for the window.
    store.PutText(QStringLiteral("Password"), QStringLiteral("pw"));

    ClientState state;
    foundationtest::FakeMainWindow window;
    LoadGeneralSettingsFromDatabase(store, state, &window);
    LoadLogColumnVisibility(store, state);
    EXPECT_EQ(window.userkey, QStringLiteral("U-1"));
    EXPECT_EQ(window.password, QStringLiteral("pw"));
    EXPECT_EQ(window.originator, QStringLiteral("+41790000000"));
    EXPECT_EQ(state.Language, 2);
    EXPECT_FALSE(window.languageMenuChecked.value(1, true));
    EXPECT_TRUE(window.languageMenuChecked.value(2));
    EXPECT_EQ(state.IPConfiguration, 2);
    // FontItalic was stored as "true" in small letters, which does not count as TRUE, so italic
    // stays off while bold is on.
    EXPECT_EQ(state.UserFont, (FontSettings{true, QStringLiteral("DejaVu Sans"), 10.5, true, false}));
    EXPECT_TRUE(state.UnicodeEnabled);
    EXPECT_TRUE(window.options[6].enabled);
    EXPECT_FALSE(state.SaveMessagesInSendJournal);
    // A name of the user's own applies to both languages, while the stored word DEFAULT stands for
    // each language's own text, here Salutation and Anrede.
    EXPECT_EQ(state.PhonebookVariableFieldName[1][1], QStringLiteral("Company"));
    EXPECT_EQ(state.PhonebookVariableFieldName[2][1], QStringLiteral("Company"));
    EXPECT_EQ(state.PhonebookVariableFieldName[1][2], QStringLiteral("Salutation"));
    EXPECT_EQ(state.PhonebookVariableFieldName[2][2], QStringLiteral("Anrede"));
    // The periodic lifetime 2.5 is rounded to the even 2. Periodic settings without a row, such as
    // the unit, keep their defaults.
    const ValidityPeriodSettingsRecord expected{true, false, 2, 90, 1, false, false, 1, 2, 0};
    EXPECT_EQ(state.ValidityPeriodSettings, expected);
    EXPECT_FALSE(state.SendLogFieldEnabled[5]);
    EXPECT_TRUE(state.SendLogFieldEnabled[6]);
    EXPECT_FALSE(state.JobLogFieldEnabled[16]);
}

TEST_F(SettingsStoreTest, LanguageOutsideTheOfferedOnes) {
    const struct {
        const char* stored;
        int language;
        bool englishMark;  // whether the marks are set at all
    } cases[] = {{"3", 3, false}, {"2.5", 2, true}, {"0", 1, true}, {"99999", 1, true}, {"x", 1, true}};
    for (const auto& c : cases) {
        database.Execute(QStringLiteral("delete from Settings"));
        Insert(QStringLiteral("Language"), QString::fromLatin1(c.stored));
        ClientState state;
        foundationtest::FakeMainWindow window;
        LoadGeneralSettingsFromDatabase(store, state, &window);
        EXPECT_EQ(state.Language, c.language) << c.stored;
        // Asks whether an entry exists, not what it holds: language 3 is accepted into the state
        // but leaves the menu marks untouched, while a language that falls back to 1 does set
        // them.
        EXPECT_EQ(window.languageMenuChecked.contains(1), c.englishMark) << c.stored;
    }
}

TEST_F(SettingsStoreTest, SelectionOfTheSMSType) {
    struct Case {
        const char* what;
        std::vector<int> enabledSwitches;
        int checkedBefore;  // -1: none
        int checkedAfter;   // -1: none
        bool sendEnabled;
    } cases[] = {
        {"text enabled and checked", {0}, 0, 0, true},
        {"checked type still enabled", {0, 3}, 3, 3, true},
        {"text disabled: first enabled type", {4, 7}, 0, 4, true},
        {"none checked: option 0 when available", {0, 2}, -1, 0, true},
        {"none checked, text disabled", {2}, -1, 2, true},
        {"all disabled", {}, 0, -1, false},
    };
    for (const Case& c : cases) {
        database.Execute(QStringLiteral("delete from Settings"));
        for (int i = 0; i < 9; ++i) {
            const bool on = std::find(c.enabledSwitches.begin(), c.enabledSwitches.end(), i) != c.enabledSwitches.end();
            // All nine switches are written, including those that are off, because a missing row
            // for the text type would count as on.
            store.PutBoolean(keys::SMSTypeSwitches[i], on);
        }
        ClientState state;
        foundationtest::FakeMainWindow window;
        // Clears option 0 first, so that the cases with -1 really start with nothing checked.
        window.SetSMSTypeOptionChecked(0, false);
        if (c.checkedBefore >= 0) window.SetSMSTypeOptionChecked(c.checkedBefore, true);
        window.sendEnabled = c.sendEnabled;  // an enabled button stays as it was
        LoadGeneralSettingsFromDatabase(store, state, &window);
        EXPECT_EQ(window.CheckedOption(), c.checkedAfter) << c.what;
        EXPECT_EQ(window.sendEnabled, c.sendEnabled) << c.what;
        if (!c.sendEnabled) {
            EXPECT_EQ(window.sendCaption, QStringLiteral("Send")) << c.what;
        }
    }

    // An option without a tag is never chosen by the search.
    database.Execute(QStringLiteral("delete from Settings"));
    store.PutBoolean(keys::SMSTypeSwitches[0], false);
    store.PutBoolean(keys::SMSTypeSwitches[1], true);
    store.PutBoolean(keys::SMSTypeSwitches[2], true);
    ClientState state;
    foundationtest::FakeMainWindow window;
    // Types 1 and 2 are both enabled, so without its tag type 1 is passed over and the search ends
    // at 2.
    window.options[1].tag.clear();
    window.sendEnabled = false;
    LoadGeneralSettingsFromDatabase(store, state, &window);
    EXPECT_EQ(window.CheckedOption(), 2);
    // The button was disabled before loading: finding a type that can be sent enables it again.
    EXPECT_TRUE(window.sendEnabled);
}

TEST_F(SettingsStoreTest, JobRemarksAndNotificationDefaults) {
    for (int n = 1; n <= 6; ++n) store.PutText(SettingKey(keys::JobRemarksDefault, n), QStringLiteral("R%1").arg(n));
    store.PutBoolean(keys::OTANotificationSettingsUseService, true);
    store.PutText(keys::OTANotificationSettingsMobilenumber, QStringLiteral("0041790000000"));
    store.PutBoolean(keys::OTANotificationSettingsEventDelivered, true);
    store.PutBoolean(keys::OTANotificationSettingsShowWarning, true);
    foundationtest::FakeMainWindow window;
    LoadJobRemarksDefaults(store, window);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(window.jobRemarks[n], QStringLiteral("R%1").arg(n));
    EXPECT_FALSE(window.useOTA);  // automatic deactivation (default on) starts it unchecked
    EXPECT_TRUE(window.otaAutoDeactivation);
    EXPECT_EQ(window.otaNumber, QStringLiteral("0041790000000"));
    EXPECT_FALSE(window.otaBuffered);
    EXPECT_TRUE(window.otaDelivered);
    EXPECT_FALSE(window.otaNotDelivered);
    EXPECT_TRUE(window.otaShowWarning);

    // With automatic deactivation off, the stored wish to use the service takes effect, so the
    // same window now shows it checked.
    store.PutBoolean(keys::OTANotificationSettingsAutomaticDeactivation, false);
    LoadOTANotificationSettings(store, window);
    EXPECT_TRUE(window.useOTA);
    EXPECT_FALSE(window.otaAutoDeactivation);
}

TEST_F(SettingsStoreTest, FieldCaptionsFollowTheLanguageWhileDefault) {
    EXPECT_EQ(GetPhonebookVariableFieldCaption(store, 1, 1), QStringLiteral("First Name"));
    EXPECT_EQ(GetPhonebookVariableFieldCaption(store, 2, 1), QStringLiteral("Vorname"));
    // A stored name is used as it stands in either language, even when it equals the other
    // language's default; only the exact word DEFAULT is translated.
    store.PutText(QStringLiteral("PhonebookVariableField01"), QStringLiteral("Vorname"));
    EXPECT_EQ(GetPhonebookVariableFieldCaption(store, 1, 1), QStringLiteral("Vorname"));
    store.PutText(QStringLiteral("PhonebookVariableField03"), QStringLiteral("default"));  // case counts
    EXPECT_EQ(GetPhonebookVariableFieldCaption(store, 1, 3), QStringLiteral("default"));

    SaveJobRemarksFieldName(store, 1, 1, QStringLiteral("Purpose"));
    // A name equal to the default of the dialog's language is stored as DEFAULT, so the caption
    // keeps following the language.
    EXPECT_EQ(store.GetText(QStringLiteral("JobRemarksField01")), QStringLiteral("DEFAULT"));
    SaveJobRemarksFieldName(store, 1, 2, QStringLiteral("Project"));
    EXPECT_EQ(store.GetText(QStringLiteral("JobRemarksField02")), QStringLiteral("Project"));
    SaveJobRemarksFieldName(store, 2, 3, QStringLiteral("Cost center"));  // the English default, German dialog
    EXPECT_EQ(store.GetText(QStringLiteral("JobRemarksField03")), QStringLiteral("Cost center"));
    // The same field with the default text of the German dialog: this time it matches the language
    // and replaces the stored name with DEFAULT.
    SaveJobRemarksFieldName(store, 2, 3, GetLanguageText(2, 533));
    EXPECT_EQ(store.GetText(QStringLiteral("JobRemarksField03")), QStringLiteral("DEFAULT"));
}

// The number is padded to two digits, so 1 gives 01 and 0 gives 00. Stored rows carry these exact
// keys, so a change of padding would lose them.
TEST(SettingKey, TwoDigitFamilies) {
    EXPECT_EQ(SettingKey(keys::JobRemarksField, 1), QStringLiteral("JobRemarksField01"));
    EXPECT_EQ(SettingKey(keys::SendLogFieldEnabled, 18), QStringLiteral("SendLogFieldEnabled18"));
    EXPECT_EQ(SettingKey(keys::ColWidthJobs, 0), QStringLiteral("ColWidthJobs00"));
}

}  // namespace
