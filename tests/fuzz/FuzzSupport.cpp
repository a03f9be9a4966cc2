/*
 * Gives a fuzz target a component folder of its own and a way to stop at a wrong result.
 * LLVMFuzzerInitialize runs once before the first input and points TELVIO112_HOME at a fresh
 * folder; TakeErrorLog later reads that variable to find the log. Mismatch ends in abort, which
 * skips the atexit handler, so the folder then stays on disk.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

QByteArray componentFolder;

void RemoveComponentFolder() {
    QDir(QString::fromLocal8Bit(componentFolder)).removeRecursively();
}

// Whatever $TELVIO112_HOME says, the component folder is a fresh one under the temporary folder
// ($TMPDIR, which the runner points into its run), removed when the target ends normally.
void UseTemporaryComponentFolder() {
    componentFolder = QDir::tempPath().toLocal8Bit() + "/telvio112-fuzz-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place through data(), so afterwards componentFolder holds the
    // real name that qputenv and the exit handler use.
    if (::mkdtemp(componentFolder.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a temporary component folder\n");
        std::abort();
    }
    qputenv("TELVIO112_HOME", componentFolder);
    std::atexit(RemoveComponentFolder);
}

}  // namespace

QByteArray TakeErrorLog() {
    QFile file(QString::fromLocal8Bit(qgetenv("TELVIO112_HOME")) + QStringLiteral("/error.log"));
    if (!file.exists()) return {};
    QByteArray log;
    if (file.open(QIODevice::ReadOnly)) log = file.readAll();
    file.close();
    file.remove();
    return log;
}

QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void Mismatch(const char* what, const QByteArray& input, const QByteArray& detail) {
    std::fprintf(stderr, "MISMATCH: %s\ninput (%lld bytes): %s\n", what, static_cast<long long>(input.size()),
                 input.left(512).toHex().constData());
    if (!detail.isEmpty()) std::fprintf(stderr, "detail: %s\n", detail.left(512).toHex().constData());
    std::abort();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryComponentFolder();
    return 0;
}
