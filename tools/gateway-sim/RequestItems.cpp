#include "RequestItems.h"

#include "FrameCodec.h"

namespace gatewaysim {

std::optional<std::vector<RequestItem>> ParseRequestItems(const QByteArray& text) {
    if (text.isEmpty()) return std::nullopt;
    std::vector<RequestItem> items;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text.size() - pos < 6) return std::nullopt;
        const quint32 length = DecodeLength4(text.mid(pos, 4));
        if (length < 2 || length > static_cast<quint32>(text.size() - pos - 4)) return std::nullopt;
        const char d1 = text[pos + 4];
        const char d2 = text[pos + 5];
        if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return std::nullopt;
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
