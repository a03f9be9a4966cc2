#pragma once
// Account files: text files that give the gateway user key and password, one named by the caller
// and a default one ("telvio.lic") in the component folder.
//
// A line whose first four characters are "USER" in any case and which holds exactly one "=" sets
// the user key to the text after the "=", blanks removed at both ends; "PASS" likewise sets the
// password. Every other line is ignored. The last matching line wins; an empty value counts as not
// set. CR LF, CR and LF all end a line.
#include <QString>

namespace telvio112 {

struct AccountCredentials {
    QString userKey;
    QString password;
};

// An account file holds two short lines; a file longer than this is no account file and is not
// read further (a huge one would cost time and memory before every transaction).
inline constexpr qsizetype kAccountFileReadLimit = 64 * 1024;

// The credentials of the file; both empty when the file is missing, cannot be read, is not a
// regular file (a pipe, a device, a folder) or is longer than kAccountFileReadLimit bytes.
AccountCredentials ReadAccountFile(const QString& path);

// The path of the default account file in the component folder.
QString DefaultAccountFilePath();

// Applies the account files to the credentials: first the caller's file (when its path is not
// empty), then, when the user key or the password is still empty, the default file. A non-empty
// value of a file replaces the one held.
void ApplyAccountFiles(const QString& passwordFileLocation, QString& userKey, QString& password);

}  // namespace telvio112
