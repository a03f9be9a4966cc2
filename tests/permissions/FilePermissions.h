#pragma once
// Whether file permissions hold for the test process: a process that opens a file of mode 0 is
// passed over them (root with its capabilities). CI runs as root, so the cases that need them run
// once more without the capabilities that override them (tests/permissions/RunWithPermissions.sh,
// which sets SMSVANTOR_EXPECT_FILE_PERMISSIONS: there a process they do not hold for fails).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace testperm {

inline bool FilePermissionsApply() {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("mode0")));
    const int made = ::open(path.constData(), O_CREAT | O_WRONLY, 0);
    if (made >= 0) ::close(made);
    const int fd = ::open(path.constData(), O_RDONLY);
    const bool apply = fd < 0;
    if (fd >= 0) ::close(fd);
    if (!apply && std::getenv("SMSVANTOR_EXPECT_FILE_PERMISSIONS")) {
        ADD_FAILURE() << "file permissions do not hold for this process";
    }
    return apply;
}

}  // namespace testperm
