/*
 * Checks how request values become the byte string sent to the gateway. BuildRequestRecord copies
 * the values and adds identification and method, RequestItems turns the record into an ordered
 * list of codes and values, and PutAllPropertiesIntoString writes each item as a four-byte
 * big-endian length, a two-character code and the raw value. The length counts code and value but
 * not itself. Order matters and is not numeric, and some items are written even when empty while
 * others appear only with a value or for one method.
 */
#include <gtest/gtest.h>

#include "RequestRecord.h"

namespace telvio112 {
namespace {

// Takes ints so that bytes above 127 can be listed without casts. It also keeps zero bytes, where
// a QByteArray made from a plain C string would end at the first one.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// Builds the expected bytes of one item; the 2 is the length of the code. Item("43", "0") gives
// length 3 followed by "430".
QByteArray Item(const char* code, const QByteArray& value) {
    return EncodeLength4(static_cast<quint32>(2 + value.size())) + code + value;
}

// Reduces a record to its item codes, so order and presence can be checked without the values.
// Repeated codes stay repeated.
std::vector<QByteArray> Codes(const RequestRecord& record) {
    std::vector<QByteArray> codes;
    for (const RequestItem& item : RequestItems(record)) codes.push_back(item.Code);
    return codes;
}

std::vector<QByteArray> CodeList(std::initializer_list<const char*> codes) {
    std::vector<QByteArray> out;
    for (const char* c : codes) out.emplace_back(c);
    return out;
}

// The highest byte comes first: 258 is 1 * 256 + 2 and gives 0, 0, 1, 2. Values are unsigned, so
// the full 32 bits are written without a range check.
TEST(Length4, EncodesBigEndian) {
    EXPECT_EQ(EncodeLength4(0), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(EncodeLength4(6), Bytes({0, 0, 0, 6}));
    EXPECT_EQ(EncodeLength4(258), Bytes({0, 0, 1, 2}));
    EXPECT_EQ(EncodeLength4(0x12345678), Bytes({0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(EncodeLength4(0xFFFFFFFFu), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));  // -1 in two's complement
}

// Decoding first cuts the text to its last four bytes or pads it with zeros on the left, and only
// then looks at the sign. So 80 00 00 01 00 gives 256, because the leading 80 is cut off, while 00
// 80 00 00 00 gives 0, because the 80 becomes the top byte and the value turns negative. No input
// is an error.
TEST(Length4, DecodesTheLastFourCharactersPaddedOnTheLeft) {
    struct Case {
        QByteArray text;
        quint32 expected;
    };
    const Case cases[] = {
        {QByteArray(), 0},
        {Bytes({1, 2}), 258},  // padded on the left
        {Bytes({7}), 7},
        {Bytes({0, 0, 1, 2}), 258},
        {Bytes({0x7F, 0xFF, 0xFF, 0xFF}), 0x7FFFFFFF},
        {Bytes({0x80, 0, 0, 0}), 0},  // does not fit a signed count
        {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {Bytes({0x55, 0x66, 0, 0, 0, 16}), 16},  // a longer text: its last four characters
        {Bytes({0, 0, 0, 16, 0x55, 0x66}), 0x00105566},
        {Bytes({0x80, 0, 0, 1, 0}), 256},
        {Bytes({0, 0x80, 0, 0, 0}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeLength4(c.text), c.expected) << c.text.toHex().constData();
}

TEST(RequestRecord, BuildSetsIdentificationAndMethod) {
    RequestValues values;
    values.Originator = "Sender";
    const RequestRecord record = BuildRequestRecord(values, "02");
    EXPECT_EQ(record.ClientID, "61849177");
    EXPECT_EQ(record.ProtocolVersion, "1.4");
    EXPECT_EQ(record.MethodCode, "02");
    EXPECT_EQ(record.Originator, "Sender");
}

// An untouched request already has 18 items. Empty texts are written with length 2 and numbers as
// "0", and code 14 occurs twice in a row. A changed default or a moved item shows up here as a
// byte difference.
TEST(RequestRecord, InitialValuesGiveTheAlwaysWrittenItemsByteForByte) {
    const RequestRecord record = BuildRequestRecord(RequestValues{}, "02");
    const QByteArray expected = Item("01", "61849177") + Item("43", "0") + Item("02", "1.4") + Item("04", "02") +
                                Item("07", "") + Item("11", "") + Item("18", "0") + Item("19", "0") + Item("20", "") +
                                Item("13", "") + Item("14", "") + Item("14", "") + Item("15", "") + Item("16", "") +
                                Item("17", "") + Item("23", "") + Item("24", "0") + Item("52", "0");
    EXPECT_EQ(PutAllPropertiesIntoString(record), expected);
    // Spelled out for the first items: the length counts code and value.
    EXPECT_TRUE(expected.startsWith(Bytes({0, 0, 0, 10}) + "0161849177" + Bytes({0, 0, 0, 3}) + "430"));
    EXPECT_EQ(Codes(record), CodeList({"01", "43", "02", "04", "07", "11", "18", "19", "20", "13", "14", "14", "15",
                                       "16", "17", "23", "24", "52"}));
}

// Numbers travel as decimal text, with a minus sign if negative, and a set flag as TRUE. In "425"
// the code is 42 and the value 5. Flags 10 and 21 and number 42 are left out entirely when false
// or 0, unlike 18, 19 and 43, which are written even as 0.
TEST(RequestRecord, ItemFormsOfTextsFlagsAndNumbers) {
    RequestValues values;
    values.Originator = "ABCD";
    values.FlashingSMS = true;
    values.ReplaceMessage = 5;
    values.MCC = -1;
    values.MNC = 262;
    // The smallest int is written as a difference because 2147483648 does not fit an int before
    // the minus sign is applied.
    values.AffiliateID = -2147483647 - 1;
    const QByteArray text = PutAllPropertiesIntoString(BuildRequestRecord(values, "02"));
    EXPECT_TRUE(text.contains(Bytes({0, 0, 0, 6}) + "07ABCD"));
    EXPECT_TRUE(text.contains(Bytes({0, 0, 0, 6}) + "10TRUE"));
    EXPECT_TRUE(text.contains(Bytes({0, 0, 0, 3}) + "425"));
    EXPECT_TRUE(text.contains(Bytes({0, 0, 0, 4}) + "18-1"));
    EXPECT_TRUE(text.contains(Bytes({0, 0, 0, 5}) + "19262"));
    EXPECT_TRUE(text.contains(Item("43", "-2147483648")));
    EXPECT_FALSE(text.contains("21TRUE"));

    values.FlashingSMS = false;
    values.BlinkingSMS = true;
    values.ReplaceMessage = 0;
    const RequestRecord record = BuildRequestRecord(values, "02");
    const std::vector<QByteArray> codes = Codes(record);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "10"), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "42"), 0);
    EXPECT_TRUE(PutAllPropertiesIntoString(record).contains(Bytes({0, 0, 0, 6}) + "21TRUE"));
}

// A recipient's optional items 09, 50 and 51 follow directly after its own 08, which is how they
// belong to it; moving them would attach them to another recipient. Code 08 is written even for an
// empty number. The inquiry references come after the last recipient.
TEST(RequestRecord, RecipientGroupsAndInquiryReferencesInListOrder) {
    RequestValues values;
    values.Recipients.push_back({"0049171", "", "", ""});
    values.Recipients.push_back({"0049172", "REF2", "own text", "01022026120000"});
    values.Recipients.push_back({"", "REF3", "", ""});
    values.InquiryReferences = {"T1", "T2"};
    const std::vector<RequestItem> items = RequestItems(BuildRequestRecord(values, "08"));
    // Five items (01, 43, 02, 04, 07) stand before the groups, and the groups make nine, so they
    // fill positions 5 to 13 and 11 follows at 14.
    std::vector<RequestItem> middle(items.begin() + 5, items.begin() + 14);
    const std::vector<RequestItem> expected = {
        {"08", "0049171"}, {"08", "0049172"}, {"09", "REF2"}, {"50", "own text"}, {"51", "01022026120000"},
        {"08", ""},        {"09", "REF3"},    {"22", "T1"},   {"22", "T2"},
    };
    EXPECT_EQ(middle, expected);
    EXPECT_EQ(items[14].Code, "11");
}

// In this block a false flag is written as FALSE and a count as 0, where flags elsewhere are left
// out. The nine items come after 52, and only if the method is exactly "13": "13 " with a blank
// does not match.
TEST(RequestRecord, MessageWaitingItemsOnlyForMethod13) {
    RequestValues values;
    values.VoiceIndication = true;
    values.EmailIndication = true;
    values.CountVoiceMessages = 255;
    values.CountFaxMessages = 3;
    values.StoreMessage = true;
    const std::vector<RequestItem> items = RequestItems(BuildRequestRecord(values, "13"));
    const std::vector<RequestItem> tail(items.end() - 9, items.end());
    const std::vector<RequestItem> expected = {
        {"33", "TRUE"}, {"34", "FALSE"}, {"35", "TRUE"}, {"36", "FALSE"}, {"37", "255"},
        {"38", "3"},    {"39", "0"},     {"40", "0"},    {"41", "TRUE"},
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(items[items.size() - 10].Code, "52");

    for (const char* method : {"02", "01", "13 ", "3"}) {
        const std::vector<QByteArray> codes = Codes(BuildRequestRecord(values, method));
        EXPECT_EQ(codes.back(), "52") << method;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "33"), 0) << method;
    }
}

// The order to keep is 12 right after 11, then 25 to 27 before 52, and after it 46, 47, 44, 45,
// 48. Numeric sorting would break it.
TEST(RequestRecord, OptionalItemsWhenNotEmptyInTheirOrder) {
    RequestValues values;
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // text.
    values.BinaryData = QByteArray("\x00\xFF\x01", 3);
    values.NotificationInquirySeparator = ";";
    values.VCardName = "Name";
    values.VCardPhoneNumber = "0049";
    values.IP = "10.0.0.1";
    values.OriginatorUnlockCode = "1234";
    values.WAPPushURL = "http://x";
    values.WAPPushDescription = "Pic";
    values.BinaryFileLocation = "/tmp/a.bin";
    values.PhysicalAddress = "00-11-22";
    const RequestRecord record = BuildRequestRecord(values, "17");
    EXPECT_EQ(Codes(record),
              CodeList({"01", "43", "02", "04", "07", "11", "12", "18", "19", "20", "13", "14", "14", "15",
                        "16", "17", "23", "24", "25", "26", "27", "52", "46", "47", "44", "45", "48"}));
    const QByteArray text = PutAllPropertiesIntoString(record);
    EXPECT_TRUE(text.contains(Bytes({0, 0, 0, 5}) + "12" + QByteArray("\x00\xFF\x01", 3)));
    EXPECT_TRUE(text.contains(Item("23", "00-11-22")));
}

// Nothing is escaped or trimmed, since the length alone tells where a value ends. The 256 byte
// values and the 10 characters of the padded text make 266, plus 2 for the code.
TEST(RequestRecord, ValuesKeepEveryByteUnescaped) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    RequestValues values;
    values.MessageData = all + "  padded  ";
    const QByteArray text = PutAllPropertiesIntoString(BuildRequestRecord(values, "02"));
    EXPECT_TRUE(text.contains(EncodeLength4(2 + 266) + "11" + all + "  padded  "));
}

}  // namespace
}  // namespace telvio112
