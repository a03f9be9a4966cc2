#include "vb/Val.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace vb {
namespace {

bool Skipped(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Reads a hexadecimal or octal literal after "&H" / "&O". Up to 16 bits the value is a signed
// 16-bit integer, up to 32 bits a signed 32-bit integer (so "&HFFFF" is -1, as in the runtime).
template <typename Text>
double ReadRadix(const Text& s, size_t i, int radix) {
    uint64_t value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (Skipped(c)) continue;
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (radix == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (radix == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0 || digit >= radix) break;
        any = true;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull) break;  // the runtime overflows here; keep the 32-bit prefix
    }
    if (!any) return 0.0;
    if (value > 0xFFFFFFFFull) value &= 0xFFFFFFFFull;
    if (value <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(value)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

template <typename Text>
double ValImpl(const Text& s) {
    size_t i = 0;
    const size_t n = s.size();
    auto skip = [&] {
        while (i < n && Skipped(s[i])) ++i;
    };
    skip();
    if (i < n && s[i] == u'&') {
        size_t j = i + 1;
        while (j < n && Skipped(s[j])) ++j;
        if (j < n && (s[j] == u'H' || s[j] == u'h')) return ReadRadix(s, j + 1, 16);
        if (j < n && (s[j] == u'O' || s[j] == u'o')) return ReadRadix(s, j + 1, 8);
        return 0.0;
    }
    std::string num;  // the accepted characters, in strtod form
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        if (s[i] == u'-') num += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (Skipped(c)) continue;
        if (c >= u'0' && c <= u'9') {
            num += static_cast<char>(c);
            digits = true;
        } else if (c == u'.' && !point) {
            num += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0.0;
    // Optional exponent: E or D, an optional sign, then digits. Without digits it is not taken.
    if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        size_t j = i + 1;
        std::string exp = "e";
        while (j < n && Skipped(s[j])) ++j;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) {
            exp += static_cast<char>(s[j]);
            ++j;
        }
        bool expDigits = false;
        for (; j < n; ++j) {
            const char16_t c = s[j];
            if (Skipped(c)) continue;
            if (c < u'0' || c > u'9') break;
            exp += static_cast<char>(c);
            expDigits = true;
        }
        if (expDigits) num += exp;
    }
    // from_chars is independent of the process locale (the GUI sets LC_NUMERIC from the user).
    double v = 0.0;
    const char* first = num.data();
    if (*first == '-') ++first;  // from_chars takes no '+' and we add the sign ourselves
    const auto res = std::from_chars(first, num.data() + num.size(), v);
    if (res.ec == std::errc::result_out_of_range) return 0.0;
    if (!std::isfinite(v)) return 0.0;
    return num[0] == '-' ? -v : v;
}

struct Latin1View {
    std::string_view s;
    size_t size() const { return s.size(); }
    char16_t operator[](size_t i) const { return static_cast<unsigned char>(s[i]); }
};
struct Utf16View {
    QStringView s;
    size_t size() const { return static_cast<size_t>(s.size()); }
    char16_t operator[](size_t i) const { return s[static_cast<qsizetype>(i)].unicode(); }
};

}  // namespace

double Val(QStringView text) { return ValImpl(Utf16View{text}); }
double Val(const QString& text) { return Val(QStringView(text)); }
double Val(const QByteArray& text) { return ValImpl(Latin1View{std::string_view(text.constData(), size_t(text.size()))}); }
double Val(std::string_view text) { return ValImpl(Latin1View{text}); }

}  // namespace vb
