// The component's readers of files by fixed names or the host's choice (its configuration, the
// hosts file, the account file, the payload file) and its error log: each reads only a regular
// file within its bound. A pipe, a device, a folder or a larger file is refused at once, in the
// component's own ways (the defaults, no list, no credentials, no payload), without waiting and
// without filling memory.
#include <gtest/gtest.h>

#include <QFile>

#include "../files/NotRegularFiles.h"
#include "AccountFile.h"
#include "ComponentConfig.h"
#include "FrameCodec.h"
#include "HostList.h"
#include "PayloadSources.h"
#include "support/BoosterTestSupport.h"
#include "vb/VbError.h"

using namespace telvio112;
using boostertest::ComponentFolder;

namespace {

QByteArray ErrorLog(const ComponentFolder& folder) {
    QFile file(folder.Path() + QStringLiteral("/error.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double Fixed() {
    return 0.5;
}

TEST(ComponentFileReaders, TheConfigurationGivesTheDefaultsAndALogLine) {
    ComponentFolder folder;
    const QString path = ComponentConfig::FilePath();
    const ComponentConfig defaults = ComponentConfig::Defaults();
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.Path() + QStringLiteral("/error.log"));
        testfiles::Make(c.kind, path, kConfigFileReadLimit + 1);
        testfiles::Watchdog watchdog(path);
        const ComponentConfig config = ComponentConfig::LoadFile(path);
        EXPECT_FALSE(watchdog.Fired()) << "the configuration's reader waited on the pipe";
        EXPECT_EQ(config.ConnectTimeOutSeconds, defaults.ConnectTimeOutSeconds);
        EXPECT_EQ(config.LoginTag, defaults.LoginTag);
        EXPECT_EQ(config.BuiltInHosts, defaults.BuiltInHosts);
        const QByteArray log = ErrorLog(folder);
        EXPECT_TRUE(log.contains(QFile::encodeName(path))) << log.constData();
        EXPECT_TRUE(log.contains(c.kind == testfiles::Kind::OverLarge ? "larger than 65536 bytes" : "regular file"))
            << log.constData();
        testfiles::Remove(path);
    }
    // A file within the bound is read; a missing one is no failure worth a line.
    folder.Write(QStringLiteral("telvio112.conf"), "ConnectTimeOut=7\n" + QByteArray(60000, '#'));
    EXPECT_EQ(ComponentConfig::LoadFile(path).ConnectTimeOutSeconds, 7);
    QFile::remove(path);
    QFile::remove(folder.Path() + QStringLiteral("/error.log"));
    EXPECT_EQ(ComponentConfig::LoadFile(path).ConnectTimeOutSeconds, defaults.ConnectTimeOutSeconds);
    EXPECT_TRUE(ErrorLog(folder).isEmpty());
}

TEST(ComponentFileReaders, AHostsFileGivesNoListAndTheHostListNoWait) {
    ComponentFolder folder;
    const QString path = folder.Path() + QStringLiteral("/smshosts01.txt");
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, kHostsFileReadLimit + 1);
        testfiles::Watchdog watchdog(path);
        EXPECT_FALSE(ReadHostsFile(path, Fixed).has_value());
        if (c.kind == testfiles::Kind::OverLarge) {
            // A regular file that is no hosts file: error 9, as for any hosts file that fails.
            try {
                LoadHostList(path, {QStringLiteral("builtin.example")}, Fixed);
                ADD_FAILURE() << "an over-large hosts file gave a list";
            } catch (const vb::VbError& e) {
                EXPECT_EQ(e.Number(), vb::err::SubscriptOutOfRange);
            }
        } else {
            // No file of that name: the built-in hosts, as always.
            const std::vector<HostEntry> list = LoadHostList(path, {QStringLiteral("builtin.example")}, Fixed);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].host, QStringLiteral("builtin.example"));
        }
        EXPECT_FALSE(watchdog.Fired()) << "the hosts file's reader waited on the pipe";
        testfiles::Remove(path);
    }
    folder.Write(QStringLiteral("smshosts01.txt"), "127.0.0.1:2000\r\n");
    ASSERT_TRUE(ReadHostsFile(path, Fixed).has_value());
}

TEST(ComponentFileReaders, AnAccountFileGivesNoCredentials) {
    ComponentFolder folder;
    const QString path = DefaultAccountFilePath();
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, kAccountFileReadLimit + 1);
        testfiles::Watchdog watchdog(path);
        const AccountCredentials found = ReadAccountFile(path);
        EXPECT_FALSE(watchdog.Fired()) << "the account file's reader waited on the pipe";
        EXPECT_TRUE(found.userKey.isEmpty());
        EXPECT_TRUE(found.password.isEmpty());
        testfiles::Remove(path);
    }
    folder.Write(QStringLiteral("telvio.lic"), "USER=u\nPASS=p\n");
    EXPECT_EQ(ReadAccountFile(path).userKey, QStringLiteral("u"));
}

TEST(ComponentFileReaders, APayloadFileGivesNoBytesAndALongOneItsStartForValidation) {
    ComponentFolder folder;
    const QString path = folder.Path() + QStringLiteral("/logo.bmp");
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, 64LL * 1024 * 1024);
        testfiles::Watchdog watchdog(path);
        const QByteArray bytes = ReadBinaryFile(path);
        EXPECT_FALSE(watchdog.Fired()) << "the payload's reader waited on the pipe";
        // A longer file than any payload: its start, which validation refuses as too long.
        EXPECT_EQ(bytes.size(), c.kind == testfiles::Kind::OverLarge ? kPayloadReadLimit : 0);
        testfiles::Remove(path);
    }
}

TEST(ComponentFileReaders, TheErrorLogIsWrittenOnlyToARegularFile) {
    ComponentFolder folder;
    const QString path = folder.Path() + QStringLiteral("/error.log");
    for (const testfiles::Case& c : testfiles::Cases()) {
        if (c.kind == testfiles::Kind::OverLarge || c.kind == testfiles::Kind::DevZero) continue;
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, 0);
        testfiles::Watchdog watchdog(path);
        WriteErrorLog("a line");
        EXPECT_FALSE(watchdog.Fired()) << "the log's writer waited on the pipe";
        testfiles::Remove(path);
    }
    WriteErrorLog("a line");
    EXPECT_TRUE(ErrorLog(folder).contains("a line"));
}

}  // namespace
