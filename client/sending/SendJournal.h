#pragma once
// The send journal row of a message handed to the gateway, and the gateway's timestamps.
//
// A gateway timestamp is 14 digits, day, month, four-digit year, hour, minute, second
// ("DDMMYYYYhhmmss"), in UTC. Local times become true UTC with the zone's offset at that instant
// (daylight saving time considered), and timestamps read back the same way.
#include <QString>
#include <cstdint>

class QTimeZone;

namespace client {

struct ClientState;
class JobWindowView;

// Adds the first state of the row of one message to SendJournalRecordset: name (or, when the name
// is empty, the phone book's name for the number) cut to 150 characters, number to 20, the
// transaction reference to 25, the whole message, the deferred delivery time when the text is not
// empty, "???" in the six status fields, and the job number. Throws when the delivery time text
// is no date (vb::VbError 13) or the database fails (db::DbError); the row is then not written.
void AddSendJournalRecord(ClientState& state, JobWindowView& window, const QString& number, const QString& name,
                          const QString& transactionReference, const QString& messageText,
                          const QString& deliveryTimeText, int32_t jobId);
// The same with the name as it is given (no phone book lookup for an empty one): the Send passes
// the name its snapshot took at the confirmation.
void AddSendJournalRow(ClientState& state, const QString& number, const QString& name,
                       const QString& transactionReference, const QString& messageText, const QString& deliveryTimeText,
                       int32_t jobId);

// True when the journal's sRecipient column holds the number whole (at most 20 characters). The
// row stores the number cut to its width, so a longer one would not be the number that was sent.
bool JournalHoldsNumber(const QString& number);

// The gateway timestamp of a local date and time text (the system's date forms); empty when the
// text is not a date.
QString FormatGatewayTimestamp(const QString& localDateText);
// The same for a date value (local time).
QString FormatGatewayTimestamp(double localDate);
// Both in the zone given (a command takes the machine's zone once for all its messages).
QString FormatGatewayTimestamp(const QString& localDateText, const QTimeZone& zone);
QString FormatGatewayTimestamp(double localDate, const QTimeZone& zone);
// The gateway timestamp of a date-time that is UTC already.
QString FormatUtcGatewayTimestamp(double utcDate);

// The local date and time of a gateway timestamp (only its first 14 characters count); the zero
// date for a text shorter than 14. Each field is the number its digits begin with (0 when it does
// not begin with a digit); values beyond their range carry into the next unit (month 13 is
// January of the next year, day 0 the last day of the month before). Throws vb::VbError 5 when
// the result lies beyond the year 9999.
double ParseGatewayTimestamp(const QString& timestamp);

}  // namespace client
