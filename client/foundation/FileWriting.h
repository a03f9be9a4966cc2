#pragma once
// The client's files written whole or not at all (os::WholeFileWriter): a report, a copy of a
// dropped file, the logo cache. A failure is told in the window's language with text 1103, naming
// the file, and the system's reason when it gave one; whatever had the name stays as it was.
#include <QString>

#include "os/WholeFile.h"

namespace client {

// Text 1103 of the language for the file and the writer's failure, with the system's reason on a
// line of its own; empty when the write did not fail.
QString WholeFileFailureText(int language, const QString& path, const os::WholeFileWriter::Result& result);

}  // namespace client
