#pragma once
// Delivery notifications as the gateway reports them for an inquiry of format 6, and their
// storage in the send journal.
//
// A reply holds one line per message (CR LF between lines), nine TAB-separated fields per line:
// reference, status, submission time, notification time, reason code, buffered notification
// time, buffered reason code, home operator key, credits. Times are gateway timestamps (UTC).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "foundation/EditionProfile.h"

class QWidget;

namespace client {

struct ClientState;

// The record of one reply line that is not a "???" line. Throws vb::VbError: fewer than nine
// fields (9), a ninth field that is no number (13), a home operator key outside 16 bits (6).
// The operator texts come from Internal1 (GetOperatorInfo, which reports its own failure).
NotificationResult ParseNotificationFields(const ClientState& state, const QStringList& fields, QWidget* owner);

// The job whose rows a reply may update: the send journal's job filter while it is on, else none
// (every row). An inquiry takes it when it begins and stores every reply under it.
std::optional<int32_t> NotificationJobFilter(const ClientState& state);

// Stores the lines of one reply in the SendJournal rows of the same reference (only the rows of
// the job, when one is given); the first row found per line is updated. The lines are written in
// one transaction; a line that fails (a malformed line, a database that refuses the write) is
// reported with text 207 and the description and ends the reply there, the lines before it stay
// stored. Returns the number of rows updated. databaseFailed, when given, tells whether the
// database itself failed (it refused the write: the file was moved or deleted, another program
// holds it): the reply's run then ends there, as every later reply would fail the same way.
int StoreNotificationReply(ClientState& state, const QString& reply, QWidget* owner, std::optional<int32_t> job,
                           bool* databaseFailed = nullptr);
// The same under the job filter as it stands.
int StoreNotificationReply(ClientState& state, const QString& reply, QWidget* owner);

}  // namespace client
