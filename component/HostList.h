#pragma once
// The list of gateway hosts a session tries, in a new random order for every session: the hosts
// of a hosts file when the caller names one that exists, otherwise the built-in list.
//
// A hosts file line (any line end: CR LF, LF or CR; UTF-8, falling back to Windows-1252) is a host
// line unless it is blank, starts with "'" or starts with "REM" in any letter case; the last two
// tests look at the line as it stands, so an indented comment is a host line. "host:port:..."
// gives the host before the first ":" and the port from the text up to the second ":" (its leading
// number, halves rounded to even); a line without ":" is all host with port 0. The host text is
// kept as it stands, blanks included.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace telvio112 {

struct HostEntry {
    QString host;
    int16_t port = 0;
    int16_t reserved = 0;
    double weight = 0.0;  // random sort key in [0, 1000)
};

// A uniform random number in [0, 1).
using RandomNumber = std::function<double()>;
// A generator seeded from the clock now.
RandomNumber ClockSeededRandom();

// A hosts file names a few hosts, a line each; a larger file is no hosts file and is not read.
inline constexpr qint64 kHostsFileReadLimit = 1024 * 1024;

// The host lines of an existing hosts file in file order, each with a weight from random; no
// list when the file cannot be read, is not a regular file, is larger than kHostsFileReadLimit,
// holds no host line or a port outside -32768..32767.
std::optional<std::vector<HostEntry>> ReadHostsFile(const QString& path, const RandomNumber& random);

// Sorts list[first..last] (indexes into the vector) ascending by weight; equal weights in no
// defined order.
void SortHostsByWeight(std::vector<HostEntry>& list, int first, int last);

// The hosts to try in the order to try them: the file's hosts when path names an existing file,
// else builtInHosts on port 100; sorted by fresh random weights (random; empty: ClockSeededRandom()).
// Raises vb::VbError 9 when there is no host to try (a file that yields no list, or no built-in host).
std::vector<HostEntry> LoadHostList(const QString& path, const QStringList& builtInHosts,
                                    const RandomNumber& random = {});

}  // namespace telvio112
