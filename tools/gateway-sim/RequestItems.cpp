/*
 * Turns a request text into its list of items and back. The text is read in one pass, and a single
 * bad item makes all of it fail, so no partial list comes back.
 */
#include "RequestItems.h"

#include "FrameCodec.h"
#include "RequestLimits.h"

namespace gatewaysim {

std::optional<std::vector<RequestItem>> ParseRequestItems(const QByteArray& text, QByteArray* note) {
    auto refuse = [&](const QByteArray& why) -> std::optional<std::vector<RequestItem>> {
        if (note) *note = why;
        return std::nullopt;
    };
    const QByteArray cut = "request items do not parse to the end";
    if (text.isEmpty()) return refuse(cut);
    std::vector<RequestItem> items;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (static_cast<qsizetype>(items.size()) == kMaxRequestItems)
            return refuse("request of more than " + QByteArray::number(kMaxRequestItems) + " items");
        if (text.size() - pos < 6) return refuse(cut);
        const quint32 length = DecodeLength4(text.mid(pos, 4));
        // The length counts code and value but not its own four bytes: 5 with code "04" leaves a
        // value of 3 bytes, and pos moves on by 9. The unsigned comparison keeps a huge length
        // from passing as a negative one, and so keeps pos inside the text.
        if (length < 2 || length > static_cast<quint32>(text.size() - pos - 4)) return refuse(cut);
        const char d1 = text[pos + 4];
        const char d2 = text[pos + 5];
        if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return refuse(cut);
        items.push_back({text.mid(pos + 4, 2), text.mid(pos + 6, static_cast<qsizetype>(length) - 2)});
        pos += 4 + static_cast<qsizetype>(length);
    }
    return items;
}

QByteArray SerializeRequestItems(const std::vector<RequestItem>& items) {
    QByteArray out;
    for (const RequestItem& item : items) {
        out += EncodeLength4(static_cast<quint32>(item.code.size() + item.value.size()));
        out += item.code;
        out += item.value;
    }
    return out;
}

}  // namespace gatewaysim
