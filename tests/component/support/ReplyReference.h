#pragma once
// Test aid: the interpretation of a gateway reply written apart from the component's, from the
// gateway's list of reply texts: the code of a reply text, the balance and the notification
// text of a complete final reply, and the final reply's decompression through the tests' own
// decoders. For differential checks (the fuzz targets): the component must end every final reply
// as this does.
#include <QByteArray>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace reply_test {

// The reply texts with their codes, in the order the gateway's list gives them: the first text
// found anywhere in a reply decides; a reply with none of them is code 7.
const std::vector<std::pair<std::string_view, int>>& ReplyTexts();
int ReplyCode(const QByteArray& text);

// The text of a final reply payload after its markers ("COMPRESSEDWITHLZSS" first, then
// "COMPRESSEDLZSS3NEW", also on what the first one gave), or nothing when a decoder refuses it.
std::optional<QByteArray> DecompressReply(const QByteArray& payload);

struct FinalReply {
    bool damaged = false;  // a compressed part does not decode: the values stay as they were
    int code = 0;
    std::optional<double> credits;           // method "01": the new balance
    std::optional<QByteArray> notification;  // method "08": the new notification text
};
FinalReply InterpretFinalReply(const QByteArray& payload, const QByteArray& method);

}  // namespace reply_test
