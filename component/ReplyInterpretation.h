#pragma once
// Interpretation of gateway replies: the error code of a reply text, the credit balance and the
// notification text of the final reply, and the decompression of a final reply that arrives as
// LZW ("COMPRESSEDWITHLZSS") or LZSS3 ("COMPRESSEDLZSS3NEW").
#include <QByteArray>
#include <vector>

#include "telvio112/GatewayConstants.h"

namespace telvio112 {

// The longest final reply text the component takes for a request, and so the most a compressed
// reply may decompress to: a short text for every method (a send, a balance, a count, a failure),
// and for each reference the request names (a name given twice counts twice) every line the
// gateway may answer for it: one per message, and a reference may name every message of a request
// (constants::kMaxRecipientsPerRequest). A line is the reference, eight separators and the other
// eight fields (three 14-digit times, a status, two reason codes, an operator key and the credits,
// within kInquiryLineFieldsLength), and CR LF before the next. An honest reply is never refused;
// what goes beyond what the named references can hold is damaged. At most
// constants::kMaxReplyLength, the bound of a host's own request. An empty separator counts as the
// TAB the gateway then uses.
inline constexpr qsizetype kShortReplyLength = 64 * 1024;
inline constexpr qsizetype kInquiryLinesPerReference = constants::kMaxRecipientsPerRequest;
inline constexpr qsizetype kInquiryLineFieldsLength = 128;
qsizetype FinalReplyLimit(const std::vector<QByteArray>& references, const QByteArray& separator);

// The longest final reply frame, its length header included, of a reply text of at most
// textLimit bytes in whatever form the gateway may send it: plain, LZSS3 (a literal costs one
// flag bit more than its byte), LZW (at most two bytes a code, a code for every byte at worst) or
// LZW around LZSS3, behind their markers, with the frame's tag and checksum. At most
// constants::kMaxReplyLength.
qsizetype FinalReplyFrameLimit(qsizetype textLimit);

// The first of these texts found anywhere in the reply (case-sensitive) gives the code: "Feedback
// OK" 1, "Autorisation failed" 3, "Invalid Binarydata" 12, "Not enough Credits available" 5,
// "Transmission Error Try again" 7, "UserBarring active" 25, "Invalid DeferredDeliveryTime" 22,
// "Not Authorized" 26, "MSG too long" 27, "NoOriginatorRestrictions" 28,
// "OriginatorAuthorizationPending" 29, "OriginatorNotAuthorized" 30,
// "OriginatorAlreadyAuthorized" 31; none of them 7.
int ReplyToErrorCode(const QByteArray& reply);

// With "Feedback OK" in the reply: the leading number (vb::Val) of the text after the last "=";
// otherwise 0.
double ParseCreditsReply(const QByteArray& reply);

// With both "=" and "Feedback OK" in the reply: everything after the first "="; otherwise empty.
QByteArray ParseNotificationInquiryReply(const QByteArray& reply);

// Removes a leading "COMPRESSEDWITHLZSS" and decodes the rest as LZW, then removes a leading
// "COMPRESSEDLZSS3NEW" (also from the LZW output) and decompresses the rest as LZSS3. Damaged
// compressed data, and data that decompresses to more than limit bytes, raises vb::VbError.
QByteArray DecodeFinalReply(const QByteArray& reply, qsizetype limit = constants::kMaxReplyLength);

// The calling thread's results, shared by every Booster on the thread: the balance of the last
// complete final reply of method "01", the text of the last complete final reply of method "08".
double& CreditBalance();
QByteArray& NotificationText();

// The completion of a transaction on its final reply. payload is the decoded frame payload; the
// reply is decompressed (DecodeFinalReply) and mapped to the returned error code. For method
// "01" CreditBalance becomes ParseCreditsReply of the reply and for method "08" NotificationText
// becomes ParseNotificationInquiryReply, whatever the code (so 0 or empty after a failure reply).
// A damaged compressed reply (also one that decompresses to more than limit bytes) raises
// vb::VbError and leaves both values unchanged.
int InterpretFinalReplyPayload(const QByteArray& payload, const QByteArray& methodCode,
                               qsizetype limit = constants::kMaxReplyLength);
// The same for the whole received frame (decoded with ScrambleMessage first; tag and checksum
// verdict are not used).
int InterpretFinalReply(const QByteArray& frame, const QByteArray& methodCode,
                        qsizetype limit = constants::kMaxReplyLength);

}  // namespace telvio112
