#pragma once
// The component's configuration: values the gateway service may change without a new build.
// Read from "telvio112.conf" in the component folder when that file exists, else the defaults;
// tests and hosts may set it in code. The file holds "Key=Value" lines (keys in any letter case;
// blank lines and lines starting with "#" or ";" are ignored; a value that does not fit its key is
// ignored and the default stays):
//   ConnectTimeOut=10               seconds one connection attempt may take (1 to 3600)
//   DefaultLoginPassword=...        login password when a session is given none (default: none)
//   LoginTag=VANTLGIN               the 8-character tag of the login-response computation
//   BuiltInHosts=a.example,b.example  the built-in host list, comma-separated
//   ScrambleTable=3134D8...         the 255-byte scramble table as 510 hexadecimal digits
// The file is read as UTF-8, falling back to Windows-1252; the texts are used as Windows-1252.
// Only a regular file of at most kConfigFileReadLimit bytes is read; anything else of that name (a
// pipe, a device, a folder, a larger file) gives the defaults and a line in error.log.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "FrameCodec.h"

namespace telvio112 {

// A configuration file holds a handful of short lines.
inline constexpr qint64 kConfigFileReadLimit = 64 * 1024;

struct ComponentConfig {
    int32_t ConnectTimeOutSeconds = 10;
    QByteArray DefaultLoginPassword;  // empty: no default
    QByteArray LoginTag;              // 8 bytes
    QStringList BuiltInHosts;
    ScrambleTableBytes ScrambleTable{};

    // The built-in values: 10 s, no default password, the shared constants for the rest.
    static ComponentConfig Defaults();
    // The defaults overridden by the keys of the file; a missing or unreadable file gives the
    // defaults, and so does one that is not a regular file or is larger than the limit (logged).
    static ComponentConfig LoadFile(const QString& path);
    // "telvio112.conf" in the component folder.
    static QString FilePath();
    // The configuration in force: the last one set, else FilePath() read on first use.
    static ComponentConfig Current();
    static void SetCurrent(const ComponentConfig& config);
    // Forgets the configuration in force, so the next Current() reads the file again.
    static void Reset();
};

}  // namespace telvio112
