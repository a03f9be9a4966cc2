// The details of one send journal row: the value labels, the transfer time, the operator and
// credits read back from the stored memo, the job's SMS type, and the explanation rule.
#include <QLabel>
#include <QPushButton>

#include "SendLogFixture.h"
#include "foundation/CodeTables.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmDetails.h"

using namespace client;
using namespace sendlogtest;

namespace {

// Row tests run on the shared fixture for its database and state; the DetailsRules tests call
// static functions only and need no fixture.
class Details : public SendLogTestBase {};

// Expected texts come from the same English tables the form reads, so rewording a text doesn't
// break a test, but changing its number does.
QString T(int n) {
    return GetLanguageText(kLanguageEnglish, n);
}
QString E(const char* code, const char* status) {
    return GetReasonCodeExplanation(kLanguageEnglish, code, status);
}

}  // namespace

TEST(DetailsRules, TransferTimeByTheDifferenceOfTheTwoDates) {
    const double sub = D(2026, 3, 15, 10, 0, 0);
    // The difference is formatted as a date counted from 30 December 1899, the zero day of OLE
    // dates, so 3 min 25 s must read like that day at 00:03:25.
    EXPECT_EQ(frmDetails::TransferTimeText(sub, D(2026, 3, 15, 10, 3, 25)),
              FormatDisplayDate(vb::ToOleDate({1899, 12, 30, 0, 3, 25})));
    // 50 hours is about 2.08 days, above two but not three, so the highest limit passed decides
    // the text.
    EXPECT_EQ(frmDetails::TransferTimeText(sub, sub + 50.0 / 24), "> 48h");
    EXPECT_EQ(frmDetails::TransferTimeText(sub, sub + 80.0 / 24), "> 72h");
    EXPECT_EQ(frmDetails::TransferTimeText(sub, sub + 25.0 / 24), "> 24h");
    // The limit is strict: exactly 1.0 day is still formatted as a date.
    EXPECT_EQ(frmDetails::TransferTimeText(sub, sub + 1.0), FormatDisplayDate(1.0));  // not above one day
    EXPECT_EQ(frmDetails::TransferTimeText(sub, std::nullopt), "");
    EXPECT_EQ(frmDetails::TransferTimeText(std::nullopt, sub), "");
    // A submission date of 0.0 counts as no date, so the result is empty although the difference
    // would be half a day.
    EXPECT_EQ(frmDetails::TransferTimeText(0.0, 0.5), "");
}

TEST(DetailsRules, ExplanationByStatusAndReasonCodes) {
    const QString n = "\r\n";
    // The fields are the delivery status, the final reason code and the buffered reason code, in
    // the order ExplanationText takes them.
    struct Case {
        const char *s, *r, *b;
        QString expected;
    } cases[] = {
        {"0", "", "", T(366)},
        {"0", "000", "107", T(368) + n + T(373) + n + E("107", "0") + n + T(369)},
        {"1", "107", "", T(367) + n + T(373) + n + E("107", "1")},
        {"2", "", "", T(372)},
        {"2", "000", "", T(372) + n + T(373) + n + E("000", "2")},
        {"2", "108", "107",
         T(368) + n + T(373) + " buffered text, Code: 107" + n + E("107", "2") + n + n + T(371) + n + T(373) +
             " final text, Code 108" + n + E("108", "2")},
        {"2", "107", "107",
         T(368) + n + T(373) + " buffered text, Code: 107" + n + E("107", "2") + n + n + T(371) + n + T(373) + " " + n +
             E("108", "2")},
        {"3", "", "", T(376)},
        {"???", "???", "???", ""},
        {"-1", "", "", ""},
    };
    for (const Case& c : cases) {
        // The final text is passed before the buffered one; the streamed codes identify the
        // failing case.
        EXPECT_EQ(frmDetails::ExplanationText(kLanguageEnglish, c.s, c.r, c.b, "final text", "buffered text"),
                  c.expected)
            << c.s << "/" << c.r << "/" << c.b;
    }
    // Ties the lookup to a fixed text number, since the cases above use E on the expected side as
    // well.
    EXPECT_EQ(E("108", "2"), T(356));
}

TEST_F(Details, ShowsTheRowWithOperatorCreditsAndSMSType) {
    Db().Execute("INSERT INTO Jobs (lID, FSMSType) VALUES (4, 'Text SMS')");
    // The key 262 matches HomeOperatorkey in memo2. Memo1 holds the names in the opposite order,
    // so "Telekom, Germany" below can only come from this lookup.
    Db().Execute("INSERT INTO Internal1 (lNumber1, sText1, sText2) VALUES (262, 'Telekom', 'Germany')");
    const int64_t sent = AddRow({.jobId = 4,
                                 .name = QString("Anna"),
                                 .recipient = QString("0049170111"),
                                 .message = QString("Hi <Name>"),
                                 .status = QString("0"),
                                 .submission = D(2026, 3, 15, 10, 0, 0),
                                 .notification = D(2026, 3, 15, 10, 3, 25),
                                 .reasonCode = QString("000"),
                                 .statusText = QString("Delivered"),
                                 .memo1 = QString("Germany, Telekom"),
                                 .memo2 = QString("HomeOperatorkey=262\r\nCredits=1.5")});
    // Job 99 has no Jobs row, which leaves the SMS type empty.
    const int64_t pending = AddRow({.jobId = 99, .recipient = QString("0049170222")});
    Main();
    frmDetails details(state);
    // The label checks mean nothing if the row wasn't loaded, so a failure ends the test here.
    ASSERT_TRUE(details.FillDisplay(static_cast<int32_t>(sent)));
    EXPECT_EQ(details.lblDetailsName->text(), "Anna");
    EXPECT_EQ(details.lblDetailsMessage->text(), "Hi <Name>");
    EXPECT_EQ(details.lblDetailsSubmissionDate->text(), FormatDisplayDate(D(2026, 3, 15, 10, 0, 0)));
    EXPECT_EQ(details.lblDetailsDeliveryStatus->text(), "0");
    EXPECT_EQ(details.lblDetailsReasonText->text(), "-");
    EXPECT_EQ(details.lblDetailsDeferredDeliveryTime->text(), "-");
    EXPECT_EQ(details.lblDetailsOperator->text(), "Telekom, Germany");
    EXPECT_EQ(details.lblDetailsCredits->text(), "1.5");
    EXPECT_EQ(details.lblDetailsSMSType->text(), "Text SMS");
    EXPECT_EQ(details.lblDetailsRemarks->text(), T(366));
    // The form is never shown, so isVisible would be false for every child; isVisibleTo tells
    // whether the button itself is hidden.
    EXPECT_FALSE(details.cmdDetails->isVisibleTo(&details));
    EXPECT_EQ(details.lblCredits->text(), T(994));

    // Sent, no notification yet: dashes, no transfer time, no explanation, no job.
    frmDetails other(state);
    ASSERT_TRUE(other.FillDisplay(static_cast<int32_t>(pending)));
    EXPECT_EQ(other.lblDetailsName->text(), "-");
    EXPECT_EQ(other.lblDetailsTransferTime->text(), "-");
    EXPECT_EQ(other.lblDetailsDeliveryStatus->text(), "???");
    EXPECT_EQ(other.lblDetailsRemarks->text(), "");
    EXPECT_EQ(other.lblDetailsSMSType->text(), "");
    // The separator stays even when no operator was found.
    EXPECT_EQ(other.lblDetailsOperator->text(), ", ");
    EXPECT_EQ(other.lblDetailsCredits->text(), "0");

    // A row gone meanwhile shows nothing.
    EXPECT_FALSE(other.FillDisplay(12345));
}
