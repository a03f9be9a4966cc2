/*
 * Builds the shuffled list of hosts for a session. LoadHostList takes entries from the hosts file
 * or the built-in list, gives each a random weight and sorts by it, so the weights alone decide
 * the order. A file passes through line splitting, comment filtering and port parsing, and one bad
 * port rejects it whole.
 */
#include "HostList.h"

#include <chrono>
#include <random>

#include "os/FileSystem.h"
#include "telvio112/GatewayConstants.h"
#include "vb/Conversion.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

constexpr double kWeightScale = 1000.0;

// CR LF, LF and CR all end a line; a line end at the very end adds no line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar ch = text.at(i);
        if (ch != u'\r' && ch != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise yield an extra empty line.
        if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

bool IsHostLine(const QString& line) {
    if (vb::Trim(line).isEmpty()) return false;
    if (line.startsWith(u'\'')) return false;
    return vb::UCaseAscii(vb::Left(line, 3)) != QStringLiteral("REM");
}

// Fills host and port from a host line; false when the port does not fit 16 bits.
bool ParseHostLine(const QString& line, HostEntry& entry) {
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) {
        entry.host = line;
        entry.port = 0;
        return true;
    }
    entry.host = line.left(colon);
    const qsizetype second = line.indexOf(u':', colon + 1);
    // For "gw:100:x" the colons are at 2 and 6, so this takes 3 characters from position 3, "100".
    const QString portText = second < 0 ? line.mid(colon + 1) : line.mid(colon + 1, second - colon - 1);
    const double port = vb::RoundHalfEven(vb::Val(portText));
    // Tested before the cast, since converting a double outside the int16_t range is undefined;
    // the negated form also rejects NaN.
    if (!(port >= -32768.0 && port <= 32767.0)) return false;
    entry.port = static_cast<int16_t>(port);
    return true;
}

double Weight(const RandomNumber& random) {
    return random() * kWeightScale;
}

}  // namespace

RandomNumber ClockSeededRandom() {
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // Shared, so copies of the returned function advance one engine instead of repeating the same
    // numbers.
    auto engine = std::make_shared<std::mt19937_64>(static_cast<uint64_t>(ticks));
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

std::optional<std::vector<HostEntry>> ReadHostsFile(const QString& path, const RandomNumber& random) {
    const os::FileRead read = os::ReadRegularFile(path, kHostsFileReadLimit);
    if (!read.Ok()) return std::nullopt;
    const QByteArray& bytes = read.bytes;

    std::vector<HostEntry> list;
    for (const QString& line : SplitLines(vb::FromUtf8OrCp1252(bytes))) {
        if (!IsHostLine(line)) continue;
        HostEntry entry;
        if (!ParseHostLine(line, entry)) return std::nullopt;
        entry.reserved = 0;
        entry.weight = Weight(random);
        list.push_back(std::move(entry));
    }
    if (list.empty()) return std::nullopt;
    return list;
}

void SortHostsByWeight(std::vector<HostEntry>& list, int first, int last) {
    // Also ends calls on ranges of fewer than two entries.
    if (first < 0 || last >= static_cast<int>(list.size()) || first >= last) return;
    // Adding as doubles avoids int overflow. Halves go to the even index: 0 and 3 give 2, 0 and 5
    // also give 2.
    const int middle = static_cast<int>(vb::RoundHalfEven((static_cast<double>(first) + last) / 2.0));
    const double pivot = list[middle].weight;
    int i = first;
    int j = last;
    while (i <= j) {
        while (list[i].weight < pivot && i < last) ++i;
        while (pivot < list[j].weight && j > first) --j;
        // Runs for i == j too, so both indexes move on and the loop ends. Weights 5, 1, 3 with
        // pivot 1 become 1, 5, 3 with i = 1 and j = 0, leaving only 1..2 to sort.
        if (i <= j) {
            std::swap(list[i], list[j]);
            ++i;
            --j;
        }
    }
    if (first < j) SortHostsByWeight(list, first, j);
    if (i < last) SortHostsByWeight(list, i, last);
}

std::vector<HostEntry> LoadHostList(const QString& path, const QStringList& builtInHosts, const RandomNumber& random) {
    const RandomNumber generator = random ? random : ClockSeededRandom();
    std::vector<HostEntry> list;
    // A path that names no existing file falls back to the built-in hosts, while an existing file
    // that yields no list raises an error.
    if (!path.isEmpty() && os::FileExists(path)) {
        auto fromFile = ReadHostsFile(path, generator);
        if (!fromFile) vb::Raise(vb::err::SubscriptOutOfRange);
        list = std::move(*fromFile);
    } else {
        for (const QString& host : builtInHosts) {
            list.push_back(HostEntry{host, static_cast<int16_t>(constants::kBuiltInHostPort), 0, Weight(generator)});
        }
    }
    // Reached with an empty list only when builtInHosts is empty, as ReadHostsFile returns no list
    // instead of an empty one.
    if (list.empty()) vb::Raise(vb::err::SubscriptOutOfRange);
    SortHostsByWeight(list, 0, static_cast<int>(list.size()) - 1);
    return list;
}

}  // namespace telvio112
