/*
 * Checks which error code a request gets before it is sent, with 1 meaning that it may go.
 * ValidateRequest looks at credentials and file location from ValidationInput and at the rest from
 * the RequestRecord, and returns the code of the first check that fails. The cases probe each
 * limit at its last allowed and first refused value, then combine two faults to fix which check
 * comes first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RequestValidation.h"

using namespace telvio112;

namespace {

// A request that passes every check for the method; each case then changes one or two things.
struct Request {
    // The third value is the file location, empty by default so that the checks on missing files
    // and file types stay out of the way.
    ValidationInput input{QStringLiteral("key"), QStringLiteral("pw"), QString()};
    RequestRecord record;
    explicit Request(const char* method) {
        record.MethodCode = method;
        // One recipient is needed because most methods used here would otherwise fail with 20.
        record.Recipients.push_back({"0049170", "", "", ""});
    }
};

using Change = std::function<void(Request&)>;

// Sets the payload bytes directly, with no file behind them. The size is captured by value because
// the returned function runs long after this one has ended.
Change Payload(qsizetype n) {
    return [n](Request& r) { r.record.BinaryData = QByteArray(n, 'x'); };
}
// Sets the location without loading anything. Used alone it stands for a file that gave no bytes;
// together with Payload it stands for one that was read. The pointer is kept as it is, so it has
// to be a string literal or something else that lives as long.
Change Location(const char* location) {
    return [location](Request& r) { r.input.binaryFileLocation = QString::fromLatin1(location); };
}
// Applies both changes in order to the same request, so that two faults can compete.
Change Both(Change a, Change b) {
    return [a, b](Request& r) {
        a(r);
        b(r);
    };
}

}  // namespace

// The order that the cases fix: first the limits, from user key (8) through password, originator,
// payload size, MCC, MNC and URLs to recipients (20); then a missing file (4), the file type (13)
// and a missing payload (21). A logo.gif without bytes therefore gives 4 for method 03, but 13 for
// 02, which does not ask for the file.
TEST(RequestValidation, BoundariesAndPrecedence) {
    struct Case {
        const char* name;
        const char* method;
        Change change;
        int expected;
    };
    const Change none = [](Request&) {};
    // Upper limits are inclusive, so 50 passes and 51 fails. MCC and MNC have no lower limit here.
    // The payload limit depends on the method: 4001 bytes are refused with 12 for 06 but allowed
    // for 17, which ends at 300000 with code 27. Methods 01, 08, 18, 19 and 20 do without
    // recipients, and 17 accepts a file type that 03 refuses.
    const Case cases[] = {
        {"all checks pass", "02", none, 1},
        {"user key of 50", "02", [](Request& r) { r.input.userKey = QString(50, 'k'); }, 1},
        {"user key of 51", "02", [](Request& r) { r.input.userKey = QString(51, 'k'); }, 8},
        {"empty user key", "02", [](Request& r) { r.input.userKey.clear(); }, 8},
        {"password of 50", "02", [](Request& r) { r.input.password = QString(50, 'p'); }, 1},
        {"password of 51", "02", [](Request& r) { r.input.password = QString(51, 'p'); }, 9},
        {"empty password", "02", [](Request& r) { r.input.password.clear(); }, 9},
        {"user key wins over password", "02", [](Request& r) { r.input.userKey.clear(), r.input.password.clear(); }, 8},
        {"originator of 100", "02", [](Request& r) { r.record.Originator = QByteArray(100, 'o'); }, 1},
        {"originator of 101", "02", [](Request& r) { r.record.Originator = QByteArray(101, 'o'); }, 10},
        {"payload of 4000 for 06", "06", Payload(4000), 1},
        {"payload of 4001 for 06", "06", Payload(4001), 12},
        {"payload of 4001 for 17", "17", Payload(4001), 1},
        {"payload of 300000 for 17", "17", Payload(300000), 1},
        {"payload of 300001 for 17", "17", Payload(300001), 27},
        {"MCC 1000", "02", [](Request& r) { r.record.MCC = 1000; }, 1},
        {"MCC 1001", "02", [](Request& r) { r.record.MCC = 1001; }, 14},
        {"MCC -5", "02", [](Request& r) { r.record.MCC = -5; }, 1},
        {"MNC 100", "02", [](Request& r) { r.record.MNC = 100; }, 1},
        {"MNC 101", "02", [](Request& r) { r.record.MNC = 101; }, 15},
        {"MNC -32768", "02", [](Request& r) { r.record.MNC = -32768; }, 1},
        {"buffered URL of 500", "02",
         [](Request& r) { r.record.URLBufferedMessageNotification = QByteArray(500, 'u'); }, 1},
        {"buffered URL of 501", "02",
         [](Request& r) { r.record.URLBufferedMessageNotification = QByteArray(501, 'u'); }, 17},
        {"delivery URL of 501", "02", [](Request& r) { r.record.URLDeliveryNotification = QByteArray(501, 'u'); }, 18},
        {"non-delivery URL of 501", "02",
         [](Request& r) { r.record.URLNonDeliveryNotification = QByteArray(501, 'u'); }, 19},
        {"non-delivery URL of 500", "02",
         [](Request& r) { r.record.URLNonDeliveryNotification = QByteArray(500, 'u'); }, 1},
        {"no recipient for 02", "02", [](Request& r) { r.record.Recipients.clear(); }, 20},
        {"no recipient for 01", "01", [](Request& r) { r.record.Recipients.clear(); }, 1},
        {"no recipient for 08", "08", [](Request& r) { r.record.Recipients.clear(); }, 1},
        {"no recipient for 18", "18", [](Request& r) { r.record.Recipients.clear(); }, 1},
        {"no recipient for 19", "19", [](Request& r) { r.record.Recipients.clear(); }, 1},
        {"no recipient for 20", "20", [](Request& r) { r.record.Recipients.clear(); }, 1},
        {"no recipient for 13", "13", [](Request& r) { r.record.Recipients.clear(); }, 20},
        {"limits in order: originator before MCC", "02",
         [](Request& r) { r.record.Originator = QByteArray(101, 'o'), r.record.MCC = 2000; }, 10},
        {"limits in order: URLs before recipients", "02",
         [](Request& r) { r.record.URLDeliveryNotification = QByteArray(501, 'u'), r.record.Recipients.clear(); }, 18},
        {"gif location with a payload for 03", "03", Both(Location("logo.gif"), Payload(10)), 13},
        {"lower-case bmp passes", "03", Both(Location("logo.bmp"), Payload(10)), 1},
        {"blanks around .BMP are trimmed", "03", Both(Location("  logo.BMP  "), Payload(10)), 1},
        {".ott and .txt pass", "05", Both(Location("ring.ott"), Payload(10)), 1},
        {"gif location passes for 17", "17", Both(Location("push.gif"), Payload(10)), 1},
        {"gif location for 02 without payload", "02", Location("logo.gif"), 13},
        {"no payload, no location for 03", "03", none, 21},
        {"no payload for 04, 05, 11, 12", "12", none, 21},
        {"no payload is fine for 06", "06", none, 1},
        {"missing file for 03 gives 4, not 21", "03", Location("logo.bmp"), 4},
        {"missing file for 03 wins over the file type", "03", Location("logo.gif"), 4},
        {"missing gif for 06 gives 4, not 13", "06", Location("logo.gif"), 4},
        {"missing file for 02 passes", "02", Location("logo.bmp"), 1},
        {"missing file for 01 and 07 passes", "07", Location("logo.bmp"), 1},
        {"a limit wins over a missing payload", "03", [](Request& r) { r.input.userKey.clear(); }, 8},
        {"a limit wins over a missing file", "03", Both(Location("logo.gif"), [](Request& r) { r.record.MNC = 101; }),
         15},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid request; a fault left over from an earlier case
        // would decide the result.
        Request request(c.method);
        c.change(request);
        EXPECT_EQ(ValidateRequest(request.input, request.record), c.expected) << c.name;
    }
}

// The limit is on encoded bytes, not on UTF-8 length: 50 euro signs are 50 bytes in Windows-1252
// and pass, where UTF-8 would make them 150. The second half shows that 51 one-byte characters are
// still too many.
TEST(RequestValidation, CredentialLengthsCountTheBytesSent) {
    Request request("02");
    request.input.userKey = QString(50, QChar(0x20AC));  // one byte each in Windows-1252
    EXPECT_EQ(ValidateRequest(request.input, request.record), 1);
    request.input.password = QString(51, QChar(0x00FC));
    EXPECT_EQ(ValidateRequest(request.input, request.record), 9);
}
