#pragma once
// The request text: items of a 4-byte length (code and value together, most significant byte
// first), a two-digit field code and the value bytes, one after the other with nothing between.
#include <QByteArray>
#include <optional>
#include <vector>

namespace gatewaysim {

struct RequestItem {
    QByteArray code;   // two ASCII digits
    QByteArray value;  // raw bytes
    bool operator==(const RequestItem&) const = default;
};

// Splits a request text into its items. Returns nothing unless every item is well formed (a length
// of at least 2, a code of two digits, the value inside the text), the last item ends exactly
// where the text ends and there are at most kMaxRequestItems of them (RequestLimits.h: no more are
// taken); note, when given, then says which. An empty text has no items and does not parse.
std::optional<std::vector<RequestItem>> ParseRequestItems(const QByteArray& text, QByteArray* note = nullptr);

// The request text for the items (the inverse of ParseRequestItems).
QByteArray SerializeRequestItems(const std::vector<RequestItem>& items);

}  // namespace gatewaysim
