/*
 * Checks three phone book helpers: bringing a typed number into international form with a leading
 * "00", looking up a stored number, and finding placeholders in a message text. The first works on
 * its argument alone. The other two read the client state, one through its open database and the
 * other through its table of field captions, so those tests fill the state first and later change
 * it to reach the failure or the special case.
 */
#include "foundation/PhoneNumbers.h"

#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "foundation/ClientState.h"
#include "support/FoundationFakes.h"

namespace {

using namespace client;

// Characters other than 0 to 9 are dropped, except that a "+" in first place becomes "00". Without
// it, digits starting with "00" stay, 076, 078 and 079 numbers of up to ten digits swap their "0"
// for "0041", a single leading "0" gets another one, and the rest get "00" in front. So 0781234567
// becomes 0041781234567, but with one digit more it only gains a "0". If no digit is left the
// result is empty, even after a "+".
TEST(NormalizePhoneNumber, Rules) {
    const struct {
        const char* typed;
        const char* normalized;
    } cases[] = {
        {"+41 79 123 45 67", "0041791234567"},
        {"078 123 45 67", "0041781234567"},  // Swiss mobile of ten digits
        {"0781234567", "0041781234567"},
        {"076/1234567", "0041761234567"},
        {"0791234567", "0041791234567"},
        {"07812345678", "007812345678"},      // eleven digits: not rewritten
        {"0781234567890", "00781234567890"},  // thirteen digits
        {"0771234567", "00771234567"},        // 077 is not rewritten
        {"0041791234567", "0041791234567"},
        {"044 123 45 67", "00441234567"},
        {"49 171 1234567890", "00491711234567890"},
        {"(0)89-123.456", "0089123456"},
        {" +49 171", "0049171"},  // "+" not first: dropped, then "00" in front
        {"+49 171", "0049171"},
        {"0+49", "0049"},  // one "0": another one in front
        {"+", ""},         // nothing after the "+"
        {"+ - /", ""},
        {"+0", "000"},
        {"", ""},
        {"no digits", ""},
        {"00", "00"},
        {"0", "00"},
        {"7", "007"},
        {"076", "004176"},
        {"++41", "0041"},
        {"١٢٣", ""},  // only the digits 0 to 9 count
    };
    for (const auto& c : cases) {
        // The typed text is read as UTF-8 because of the Arabic digits, which QChar::isDigit would
        // accept but the rules must drop.
        EXPECT_EQ(NormalizePhoneNumber(QString::fromUtf8(c.typed)), QString::fromLatin1(c.normalized)) << c.typed;
    }
}

TEST(PhonebookNumberExists, ExactStoredTextWithApostrophes) {
    // Declared before the state, so it is destroyed after the state that holds the connection.
    dbtest::TempDatabase database;
    ClientState state;
    state.CurrentDatabase = database.Open();
    for (const char* number : {"079 123 45 67", "O'Brien's 1", ""}) {
        state.CurrentDatabase.Execute(QStringLiteral("insert into Phonebook (sName, sNumber) values ('x', ?)"),
                                      {QString::fromLatin1(number)});
    }
    foundationtest::MessageRecorder messages;
    // The stored text is compared as it stands, without normalizing: the same number without
    // blanks is not found, nor is one that lacks the last digit. Quotes in the argument are part
    // of the value looked for. The empty number is found because an empty one was stored above.
    const struct {
        const char* number;
        bool exists;
    } cases[] = {
        {"079 123 45 67", true}, {"0791234567", false}, {"O'Brien's 1", true}, {"' or '1'='1", false}, {"", true},
        {"079 123 45 6", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(PhonebookNumberExists(state, QString::fromLatin1(c.number), messages.Hook()), c.exists) << c.number;
    }
    EXPECT_TRUE(messages.messages.empty());

    // With the table gone the query fails. The caller then gets false, the same answer as for an
    // unknown number, and only the single message through the hook tells the two apart.
    state.CurrentDatabase.Execute(QStringLiteral("drop table Phonebook"));
    EXPECT_FALSE(PhonebookNumberExists(state, QStringLiteral("1"), messages.Hook()));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, QStringLiteral("SMS Vantor"));
    EXPECT_TRUE(messages.messages[0].text.front().isDigit()) << messages.messages[0].text.toStdString();
}

// A placeholder counts only in angle brackets and in its exact case. Some names are built in, such
// as <Greeting>, which is in neither caption list. The captions of both lists count at the same
// time, so <Company> and <Firma> both match, while <Empresa> is in neither. Slot 0 is empty in
// both lists and is not compared, otherwise "<>" would match here.
TEST(TextContainsPlaceholder, BuiltInAndCurrentCaptions) {
    ClientState state;
    state.PhonebookVariableFieldName[1] = {QString(), QStringLiteral("Vorname"), QStringLiteral("Anrede"),
                                           QStringLiteral("Company")};
    state.PhonebookVariableFieldName[2] = {QString(), QStringLiteral("Vorname"), QStringLiteral("Anrede"),
                                           QStringLiteral("Firma")};
    const struct {
        const char* text;
        bool contains;
    } cases[] = {
        {"Hello <Name>!", true},
        {"Hello<Name>there", true},
        {"Hello <name>", false},
        {"Call <Phonenumber>", true},
        {"Ruf <Handynummer> an", true},
        {"Dear <First Name>", true},
        {"Dear <first name>", false},
        {"Lieber <Vorname>", true},
        {"<Salutation>", true},
        {"<Anrede>", true},
        {"<Greeting>", true},
        {"<Grussformel>", true},
        {"<Company>", true},
        {"<Firma>", true},
        {"<Empresa>", false},
        {"<>", false},
        {"Name Phonenumber", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextContainsPlaceholder(state, QString::fromLatin1(c.text)), c.contains) << c.text;
    }
    // Slot 3 is compared even when it is empty, so its placeholder shrinks to "<>", which the same
    // function did not accept before this change.
    state.PhonebookVariableFieldName[2][3] = QString();
    EXPECT_TRUE(TextContainsPlaceholder(state, QStringLiteral("a <> b")));  // an empty caption in force
}

}  // namespace
