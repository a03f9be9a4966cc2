/*
 * Works out both folders from the environment on each call, keeping no result and not testing that
 * they exist.
 */
#include "os/Folders.h"

#include <QDir>

namespace os {
namespace {

QString DataHome() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

// A relative value of the variable is resolved against the working directory, whereas DataHome
// ignores a relative XDG_DATA_HOME and falls back to the home folder.
QString FromEnvOr(const char* variable, const QString& fallbackName) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty()) return QDir::cleanPath(QDir(value).absolutePath());
    return DataHome() + QLatin1Char('/') + fallbackName;
}

}  // namespace

QString ProgramFolder() { return FromEnvOr("SMSVANTOR_HOME", QStringLiteral("SMSVantor")); }
QString ComponentFolder() { return FromEnvOr("TELVIO112_HOME", QStringLiteral("telvio112")); }

QString EnsureTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace os
