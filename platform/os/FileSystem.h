#pragma once
#include <QString>

namespace os {

// True when the path names an existing file that is not hidden (its name does not begin with
// "."); a folder answers false, and so does every error of the test.
bool FileExists(const QString& path);

// True when an entry of that name exists and is not hidden: a folder, and also a file of that
// name; a path ending in "/" answers true for an existing folder. A missing entry answers false;
// a path that cannot be examined (no permission on the way) raises error 75.
bool DirectoryExists(const QString& path);

}  // namespace os
