#pragma once
// Delivery notifications as the gateway reports them for an inquiry of format 6, and their
// storage in the send journal.
//
// A reply holds one line per message (CR LF between lines), nine TAB-separated fields per line:
// reference, status, submission time, notification time, reason code, buffered notification
// time, buffered reason code, home operator key, credits. Times are gateway timestamps (UTC).
#include <QString>
#include <QStringList>

#include "foundation/EditionProfile.h"

class QWidget;

namespace client {

struct ClientState;

// The record of one reply line that is not a "???" line. Throws vb::VbError: fewer than nine
// fields (9), a ninth field that is no number (13), a home operator key outside 16 bits (6).
// The operator texts come from Internal1 (GetOperatorInfo, which reports its own failure).
NotificationResult ParseNotificationFields(const ClientState& state, const QStringList& fields, QWidget* owner);

// Stores the lines of one reply in the SendJournal rows of the same reference (only the rows of
// the filtered job while the send journal's job filter is on); the first row found per line is
// updated. The lines are written in one transaction; a line that fails is reported in a
// message box (OK) and ends the reply there, the lines before it stay stored. Returns the
// number of rows updated.
int StoreNotificationReply(ClientState& state, const QString& reply, QWidget* owner);

}  // namespace client
