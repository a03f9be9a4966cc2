/*
 * Checks the lookups that turn gateway codes, delivery statuses and reason codes into language
 * texts, and the read of an operator row from the Internal1 table. The code lookups need no
 * database: their results are compared with GetLanguageText at fixed text numbers or with literal
 * wording. The operator tests share a fixture that opens a temporary database, seeds two rows and
 * records what the lookup reports through its message hook.
 */
#include "foundation/CodeTables.h"

#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "support/FoundationFakes.h"

namespace {

using namespace client;

TEST(GatewayErrorText, CodesTwoToThirtyOne) {
    EXPECT_EQ(GetGatewayErrorText(1, 2), QStringLiteral("Connect failed"));
    EXPECT_EQ(GetGatewayErrorText(1, 9), QStringLiteral("Invalid Password"));
    EXPECT_EQ(GetGatewayErrorText(1, 31), QStringLiteral("The originator already has been unlocked"));
    EXPECT_EQ(GetGatewayErrorText(2, 2), GetLanguageText(2, 420));
    // The text number is 418 + code, so code 2 reads text 420 and code 31 reads text 449. The
    // check for a non-empty text is needed because two missing texts would also compare equal.
    for (int code = 2; code <= 31; ++code) {
        EXPECT_EQ(GetGatewayErrorText(1, code), GetLanguageText(1, 418 + code));
        EXPECT_FALSE(GetGatewayErrorText(1, code).isEmpty()) << code;
    }
    // The range is closed on both sides: codes 1 and 32, which the sum would send to texts 419 and
    // 450, give an empty text.
    for (int code : {-1, 0, 1, 32, 418}) EXPECT_EQ(GetGatewayErrorText(1, code), QString()) << code;
    // An unsupported language gives an empty text even for code 2, which has one in languages 1
    // and 2.
    EXPECT_EQ(GetGatewayErrorText(0, 2), QString());
    EXPECT_EQ(GetGatewayErrorText(4, 2), QString());
}

TEST(DeliveryStatusText, ExactStatusTexts) {
    ClientState state;
    state.Language = 1;
    const struct {
        const char* status;
        const char* text;
    } cases[] = {{"-1", "Not yet submitted or rejected"},
                 {"0", "Delivered"},
                 {"1", "Buffered"},
                 {"2", "Not delivered"},
                 {"3", "Deactivated"},
                 {"???", ""},
                 {"", ""},
                 {"00", ""},
                 {" 0", ""},
                 {"4", ""}};
    // The status is matched as exact text, not as a number: "00" and " 0" would both parse as 0,
    // yet they give an empty text instead of "Delivered".
    for (const auto& c : cases) {
        EXPECT_EQ(GetDeliveryStatusText(state, QString::fromLatin1(c.status)), QString::fromLatin1(c.text)) << c.status;
    }
    // The language is taken from the state at each call, so changing it on the same object is
    // enough.
    state.Language = 2;
    EXPECT_EQ(GetDeliveryStatusText(state, QStringLiteral("0")), GetLanguageText(2, 204));
}

// The sampled codes fit blocks of consecutive texts: 000 to 010 from 261, 100 to 107 from 272, 108
// to 127 from 281 and 200 to 208 from 301. Text 280 is skipped, so 107 gives 279 but 108 gives
// 281.
TEST(ReasonCodeText, TableAndItsGaps) {
    const struct {
        const char* code;
        int textNumber;  // 0: empty
    } cases[] = {
        {"000", 261}, {"001", 262}, {"008", 269}, {"009", 270}, {"010", 271}, {"011", 310}, {"099", 310},
        {"100", 272}, {"107", 279}, {"108", 281}, {"109", 282}, {"127", 300}, {"128", 310}, {"199", 310},
        {"200", 301}, {"208", 309}, {"209", 310}, {"999", 310}, {"8", 310},   {"08", 310},  {"0080", 310},
        {"abc", 310}, {"???", 310}, {" 10", 310}, {"", 0},
    };
    for (const auto& c : cases) {
        // A missing code gives an empty text, while an unknown one gives text 310.
        const QString expected = c.textNumber == 0 ? QString() : GetLanguageText(1, c.textNumber);
        EXPECT_EQ(GetReasonCodeText(1, QString::fromLatin1(c.code)), expected) << c.code;
    }
    EXPECT_EQ(GetReasonCodeText(1, QStringLiteral("108")), QStringLiteral("Delivery fail"));
    // Codes count as three-character text: "008" has text 269, but "8" is unknown.
    EXPECT_EQ(GetReasonCodeText(1, QStringLiteral("8")), QStringLiteral("Unknown Reason Code"));
}

TEST(ReasonCodeExplanation, ByCodeAndStatus) {
    const auto text = [](int n) { return GetLanguageText(1, n); };
    const QString dash = QStringLiteral("-");
    const struct {
        const char* code;
        const char* status;
        QString expected;
    } cases[] = {
        {"", "1", QString()},
        {"000", "", text(351)},
        {"001", "", dash},
        {"010", "", dash},
        {"011", "", text(310)},
        {"100", "", dash},
        {"102", "", dash},
        {"103", "", text(352)},
        {"104", "", dash},
        {"106", "", dash},
        {"107", "", text(353)},
        {"108", "1", text(354) + QLatin1Char(' ') + text(355)},
        {"108", "2", text(356)},
        {"108", "0", QString()},
        {"108", "", QString()},
        {"109", "", dash},
        {"110", "", text(358)},
        {"111", "", dash},
        {"117", "", dash},
        {"118", "", text(359)},
        {"119", "", text(360)},
        {"120", "0", text(361) + QLatin1Char(' ') + text(362)},
        {"120", "2", text(361) + QLatin1Char(' ') + text(362)},
        {"121", "", text(363) + QLatin1Char(' ') + text(364)},
        {"122", "", dash},
        {"127", "", dash},
        {"128", "", text(310)},
        {"200", "", dash},
        {"208", "", dash},
        {"209", "", text(310)},
        {"8", "", text(310)},
    };
    // A known code without an explanation gives a dash and an unknown one text 310. Code 108
    // depends on the status: 1 and 2 have their own texts, and other statuses give an empty text,
    // not a dash.
    for (const auto& c : cases) {
        EXPECT_EQ(GetReasonCodeExplanation(1, QString::fromLatin1(c.code), QString::fromLatin1(c.status)), c.expected)
            << c.code << "/" << c.status;
    }
    EXPECT_FALSE(text(351).isEmpty());
}

class OperatorInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.Language = 1;
        state.CurrentDatabase = database.Open();
        state.CurrentDatabase.Execute(
            QStringLiteral("insert into Internal1 (lNumber1, sText1, sText2, sText3, sText4) "
                           "values (?, ?, ?, ?, ?)"),
            {262, QStringLiteral("Vodafone"), QStringLiteral("Germany"), QStringLiteral("x"), QVariant()});
        // The largest signed 32-bit value as key shows that the number is not narrowed on its way
        // to the query.
        state.CurrentDatabase.Execute(QStringLiteral("insert into Internal1 (lNumber1, sText1) values (?, ?)"),
                                      {2147483647, QStringLiteral("Highest")});
    }
    // Declared before the state, so that it is destroyed after the connection the state holds.
    dbtest::TempDatabase database;
    ClientState state;
    foundationtest::MessageRecorder messages;
};

TEST_F(OperatorInfoTest, RowsNoRowAndA32BitKey) {
    EXPECT_EQ(
        GetOperatorInfo(state, 262, messages.Hook()),
        (OperatorInfo{262, QStringLiteral("Vodafone"), QStringLiteral("Germany"), QStringLiteral("x"), QString()}));
    EXPECT_EQ(GetOperatorInfo(state, 2147483647, messages.Hook()).sText1, QStringLiteral("Highest"));
    // A missing row is no failure: the record keeps the number asked for, its texts are empty and
    // no message is shown.
    const OperatorInfo none = GetOperatorInfo(state, 99999, messages.Hook());
    EXPECT_EQ(none, (OperatorInfo{99999, QString(), QString(), QString(), QString()}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OperatorInfoTest, AFailureIsShownAndGivesAnEmptyRecord) {
    state.CurrentDatabase.Execute(QStringLiteral("drop table Internal1"));
    EXPECT_EQ(GetOperatorInfo(state, 262, messages.Hook()), OperatorInfo{});
    // Stops here on a wrong count, because the next lines read the first message.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_FALSE(messages.messages[0].text.isEmpty());
    EXPECT_TRUE(messages.messages[0].caption.isEmpty());

    // A state whose database was never opened fails in the same way and adds a second message.
    ClientState closed;
    EXPECT_EQ(GetOperatorInfo(closed, 262, messages.Hook()), OperatorInfo{});
    EXPECT_EQ(messages.messages.size(), 2u);
}

}  // namespace
