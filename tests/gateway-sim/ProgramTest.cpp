// The gateway-sim program: listeners, hosts files, accounts, one log line per transaction.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "../files/NotRegularFiles.h"
#include "AccountsFile.h"
#include "FrameCodec.h"
#include "LoginCheck.h"
#include "RequestItems.h"
#include "SimTestInputs.h"
#include "StateFile.h"
#include "TestClient.h"

namespace {

QByteArray CreditsRequest() {
    return gatewaysim::SerializeRequestItems(
        {{"01", "61849177"}, {"43", "0"}, {"02", "1.4"}, {"04", "01"}, {"07", ""}, {"11", ""}});
}

QByteArray Request(const QByteArray& method, const std::vector<gatewaysim::RequestItem>& more) {
    std::vector<gatewaysim::RequestItem> items = {
        {"01", "61849177"}, {"43", "0"}, {"02", "1.4"}, {"04", method}, {"07", "Sender"}};
    items.insert(items.end(), more.begin(), more.end());
    return gatewaysim::SerializeRequestItems(items);
}

// Reads the program's output until it holds text (or the time is up).
bool WaitForOutput(QProcess& process, QByteArray& output, const QByteArray& text, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(text) && timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    return output.contains(text);
}

}  // namespace

TEST(AccountsFile, ReadsAccountsWithFlags) {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "# user key, password, balance, flags\r\nalice a1 12.5\r\n\r\nbob\tb2 0 barred restricted\n"
        "carol c3 originator-restrictions\n");
    file.close();
    const auto accounts = gatewaysim::ReadAccountsFile(path);
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].userKey, "alice");
    EXPECT_EQ(accounts[0].password, "a1");
    EXPECT_EQ(accounts[0].balance, 12.5);
    EXPECT_TRUE(accounts[1].barred && accounts[1].restricted);
    EXPECT_EQ(accounts[1].balance, 0);
    EXPECT_TRUE(accounts[2].originatorRestrictions);
    EXPECT_EQ(accounts[2].balance, 100);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("lonely\n");
    file.close();
    EXPECT_THROW(gatewaysim::ReadAccountsFile(path), std::runtime_error);
    EXPECT_THROW(gatewaysim::ReadAccountsFile(dir.filePath("missing.txt")), std::runtime_error);
}

TEST(AccountsAndStateFiles, APipeDeviceFolderOrOverLargeFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString file = dir.filePath("file");
    const QString state = dir.filePath("state.json");  // a state file whose change file is the entry
    ASSERT_TRUE(simtest::WriteStateOfMessages(state, 1, 5));
    struct Reader {
        const char* name;
        qint64 bound;
        QString path;
        std::function<void()> read;
    };
    const Reader readers[] = {
        {"accounts file", gatewaysim::kAccountsFileReadLimit, file, [&] { gatewaysim::ReadAccountsFile(file); }},
        {"state file", gatewaysim::kStateFileReadLimit, file, [&] { gatewaysim::ReadStateFile(file); }},
        {"change file", gatewaysim::kStateFileReadLimit, gatewaysim::ChangesFileOf(state),
         [&] { gatewaysim::ReadStateFile(state); }},
    };
    for (const Reader& reader : readers) {
        const QString& path = reader.path;
        for (const testfiles::Case& c : testfiles::Cases()) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            testfiles::Make(c.kind, path, reader.bound + 1);
            testfiles::Watchdog watchdog(path);
            try {
                reader.read();
                ADD_FAILURE() << "read";
            } catch (const std::runtime_error& e) {
                const std::string why = e.what();
                EXPECT_NE(why.find(path.toStdString()), std::string::npos) << why;
                EXPECT_NE(why.find(c.kind == testfiles::Kind::OverLarge ? "larger than" : "regular file"),
                          std::string::npos)
                    << why;
            }
            EXPECT_FALSE(watchdog.Fired()) << "the reader waited on the pipe";
            testfiles::Remove(path);
        }
    }
}

TEST(Program, ServesTheHostsFilesItWritesAndLogsEachTransaction) {
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral(GATEWAY_SIM_PROGRAM),
                  {"--hosts-dir", dir.path(), "--listeners", "2", "--user", "tester", "--password", "pw"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(WaitForOutput(process, output, "Ctrl+C")) << output.constData();
    EXPECT_TRUE(output.contains("user tester  password pw  balance 100")) << output.constData();
    EXPECT_FALSE(output.contains("user demo"));  // the demo account only stands in when none is given

    const QRegularExpression portPattern(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    const auto match = portPattern.match(QString::fromLatin1(output));
    ASSERT_TRUE(match.hasMatch());
    const quint16 port = static_cast<quint16>(match.captured(1).toUInt());
    for (int i = 1; i <= 5; ++i) {
        QFile hosts(dir.filePath(QStringLiteral("smshosts0%1.txt").arg(i)));
        ASSERT_TRUE(hosts.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = hosts.readAll().split('\n');
        EXPECT_EQ(lines.size(), 3);  // two lines and the empty rest after the last CR LF
        EXPECT_EQ(lines[0], "127.0.0.1:" + QByteArray::number(port) + "\r");
    }

    simtest::TestClient client;
    EXPECT_EQ(client.Transact(port, "tester", "pw", CreditsRequest()).finalReply, "Feedback OK Credits=100");
    ASSERT_TRUE(WaitForOutput(process, output, "method 01")) << output.constData();
    const QByteArray line = output.mid(output.indexOf("#1 "));
    EXPECT_TRUE(line.contains("user 'tester' login accepted method 01")) << line.constData();
    EXPECT_TRUE(line.contains("reply 'Feedback OK Credits=100'")) << line.constData();
    EXPECT_FALSE(line.contains("pw'"));  // no password in the log

    process.terminate();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// A signal right after the banner stops the program normally, however soon it comes: the banner
// is printed only once the handlers are in place (several runs, SIGTERM and SIGINT in turn).
TEST(Program, StopsNormallyOnASignalRightAfterItsBanner) {
    QTemporaryDir dir;
    for (int run = 0; run < 20; ++run) {
        QProcess process;
        process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), {"--hosts-dir", dir.path(), "--listeners", "3"});
        ASSERT_TRUE(process.waitForStarted());
        QByteArray output;
        ASSERT_TRUE(WaitForOutput(process, output, "Ctrl+C")) << output.constData();
        const int signal = run % 2 ? SIGINT : SIGTERM;
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000)) << "run " << run;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "run " << run << " signal " << signal;
        EXPECT_EQ(process.exitCode(), 0) << "run " << run;
    }
}

// The port of the first listener in the program's output, 0 when none is named.
quint16 FirstPort(const QByteArray& output) {
    const QRegularExpression portPattern(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    const auto match = portPattern.match(QString::fromLatin1(output));
    return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

TEST(Program, ASecondRunOnTheStateFileAnswersForTheFirstRunsMessages) {
    QTemporaryDir dir;
    const QString state = dir.filePath("gateway-sim-state.json");
    const QByteArray reference = "15122026100000_1";
    // One run of the program on the state file: what it printed, and its final reply to one request.
    auto run = [&](const QByteArray& request, QByteArray& output) {
        QProcess process;
        process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), {"--hosts-dir", dir.path(), "--state", state});
        std::optional<QByteArray> reply;
        if (WaitForOutput(process, output, "Ctrl+C"))
            reply = simtest::TestClient().Transact(FirstPort(output), "demo", "demo", request).finalReply;
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(60000));
        return reply;
    };
    QByteArray first, second;
    EXPECT_EQ(run(Request("02", {{"08", "+491701234"}, {"09", reference}, {"11", "Hi"}}), first), "Feedback OK")
        << first.constData();
    EXPECT_TRUE(first.contains("balance 1000") && first.contains("(0 stored messages)")) << first.constData();

    const auto reply = run(Request("08", {{"22", reference}, {"24", "6"}}), second);
    EXPECT_TRUE(second.contains("balance 999") && second.contains("(1 stored messages)")) << second.constData();
    ASSERT_TRUE(reply) << second.constData();
    const QList<QByteArray> fields = reply->split('\t');
    ASSERT_EQ(fields.size(), 9) << reply->constData();
    EXPECT_EQ(fields[0], "Feedback OK=" + reference);
    EXPECT_TRUE(fields[1] == "0" || fields[1] == "1") << reply->constData();  // delivered one second after

    // A file that is not a state file stops the program with a message, and stays as it was.
    QFile broken(dir.filePath("broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[]");
    broken.close();
    QProcess refused;
    refused.start(QStringLiteral(GATEWAY_SIM_PROGRAM), {"--hosts-dir", dir.path(), "--state", broken.fileName()});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("is not a state file")) << broken.fileName().toStdString();
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), "[]");
}

TEST(Program, RefusesBadArguments) {
    for (const QStringList& args : {QStringList{"--user", "x"}, QStringList{"--listeners", "0"},
                                    QStringList{"--port", "70000"}, QStringList{"--port", "100"}}) {
        QProcess process;
        QTemporaryDir dir;
        process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), QStringList{"--hosts-dir", dir.path()} + args);
        ASSERT_TRUE(process.waitForFinished(60000)) << args.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 2) << args.join(' ').toStdString();
    }
}

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until the state file reads and holds what the check looks for (a minute at most, a guard
// against a hang).
bool WaitForStateFile(const QString& path, const std::function<bool(const gatewaysim::ModelState&)>& holds) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        try {
            if (holds(gatewaysim::ReadStateFile(path))) return true;
        } catch (const std::runtime_error&) {
        }
        if (timer.elapsed() > 60000) return false;
        QThread::msleep(10);
    }
}

// A send of recipients numbered from first, their references "ref<number>".
QByteArray SendTo(int first, int count) {
    std::vector<gatewaysim::RequestItem> items{{"11", "Hi"}};
    for (int i = first; i < first + count; ++i) {
        items.push_back({"08", "+49170" + QByteArray::number(1000000 + i)});
        items.push_back({"09", "ref" + QByteArray::number(i)});
    }
    return Request("02", items);
}

}  // namespace

// A simulator killed with SIGKILL leaves a whole state file: with every change once the writer
// has had its moment (it writes without a further change and without an exit), and a state
// as it stood at one moment when killed in the middle of transactions.
TEST(Program, AKilledSimulatorLeavesAWholeStateFile) {
    QTemporaryDir dir;
    const QString state = dir.filePath("gateway-sim-state.json");
    const QStringList args{"--hosts-dir", dir.path(), "--state", state};
    {
        QProcess process;
        process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), args);
        QByteArray output;
        ASSERT_TRUE(WaitForOutput(process, output, "Ctrl+C")) << output.constData();
        const quint16 port = FirstPort(output);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(simtest::TestClient().Transact(port, "demo", "demo", SendTo(i * 5, 5)).finalReply, "Feedback OK");
        // Waits for the file to hold them all (a minute at most), the program still running.
        size_t kept = 0;
        for (int tries = 0; tries < 1200 && kept != 200; ++tries) {
            try {
                kept = gatewaysim::ReadStateFile(state).messages.size();
            } catch (const std::runtime_error&) {
                ADD_FAILURE() << "the state file does not read while the program runs";
                break;
            }
            if (kept != 200) process.waitForFinished(50);
        }
        EXPECT_EQ(kept, 200u);
        process.kill();
        ASSERT_TRUE(process.waitForFinished(5000));
        const gatewaysim::ModelState after = gatewaysim::ReadStateFile(state);
        EXPECT_EQ(after.messages.size(), 200u);
        ASSERT_EQ(after.accounts.size(), 1u);
        EXPECT_EQ(after.accounts[0].balance, 800);
    }
    {
        // Killed right after a reply, with more changes than one write takes.
        QProcess process;
        process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), args);
        QByteArray output;
        ASSERT_TRUE(WaitForOutput(process, output, "Ctrl+C")) << output.constData();
        const quint16 port = FirstPort(output);
        for (int i = 40; i < 60; ++i)
            ASSERT_EQ(simtest::TestClient().Transact(port, "demo", "demo", SendTo(i * 5, 5)).finalReply, "Feedback OK");
        process.kill();
        ASSERT_TRUE(process.waitForFinished(5000));
        const gatewaysim::ModelState after = gatewaysim::ReadStateFile(state);
        ASSERT_GE(after.messages.size(), 200u);
        ASSERT_LE(after.messages.size(), 300u);
        ASSERT_EQ(after.accounts.size(), 1u);
        EXPECT_EQ(after.accounts[0].balance, 1000.0 - static_cast<double>(after.messages.size()));
        for (size_t i = 0; i < after.messages.size(); ++i)
            EXPECT_EQ(after.messages[i].reference, "ref" + QByteArray::number(static_cast<int>(i)));
    }
}

// A second simulator for a folder that one serves ends at once: the hosts files keep naming the
// first one, which goes on answering, and the state file it keeps stays its own. Told to wait for
// the folder, a second one changes nothing while the first serves (and ends normally on a signal
// meanwhile); when the first ends it takes the folder over: the hosts files name it, and it
// answers with the state the first one left.
TEST(Program, ASecondSimulatorOnTheFolderLeavesItToTheFirstOrWaitsForIt) {
    QTemporaryDir dir;
    const QString state = dir.filePath("gateway-sim-state.json");
    const QStringList args{"--hosts-dir", dir.path(), "--state", state};
    QProcess first;
    first.start(QStringLiteral(GATEWAY_SIM_PROGRAM), args);
    QByteArray output;
    ASSERT_TRUE(WaitForOutput(first, output, "Ctrl+C")) << output.constData();
    const quint16 port = FirstPort(output);
    const QByteArray hosts = ReadAll(dir.filePath("smshosts01.txt"));
    // The first one's state holds its demo account once its writer has written it.
    auto accountsKept = [&] {
        std::vector<QByteArray> keys;
        for (const gatewaysim::Account& a : gatewaysim::ReadStateFile(state).accounts) keys.push_back(a.userKey);
        return keys;
    };
    ASSERT_TRUE(WaitForStateFile(state, [](const gatewaysim::ModelState& s) {
        return s.accounts.size() == 1 && s.accounts[0].userKey == "demo";
    }));

    QProcess second;
    second.start(QStringLiteral(GATEWAY_SIM_PROGRAM), args + QStringList{"--user", "other", "--password", "pw"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(second.readAllStandardError().contains("another gateway simulator serves"));
    EXPECT_EQ(ReadAll(dir.filePath("smshosts01.txt")), hosts);
    EXPECT_EQ(accountsKept(), std::vector<QByteArray>{"demo"});
    EXPECT_EQ(simtest::TestClient().Transact(port, "demo", "demo", CreditsRequest()).finalReply,
              "Feedback OK Credits=1000");

    // Told to wait: nothing changes until the first one ends, and a signal ends the wait.
    EXPECT_EQ(simtest::TestClient().Transact(port, "demo", "demo", SendTo(0, 1)).finalReply, "Feedback OK");
    const QStringList waiting = args + QStringList{"--wait-for-folder"};
    QProcess stopped;
    stopped.start(QStringLiteral(GATEWAY_SIM_PROGRAM), waiting);
    QByteArray said;
    ASSERT_TRUE(WaitForOutput(stopped, said, "waiting for it to end")) << said.constData();
    stopped.terminate();
    ASSERT_TRUE(stopped.waitForFinished(60000));
    EXPECT_EQ(stopped.exitCode(), 0);
    QProcess next;
    next.start(QStringLiteral(GATEWAY_SIM_PROGRAM), waiting);
    QByteArray nextOutput;
    ASSERT_TRUE(WaitForOutput(next, nextOutput, "waiting for it to end")) << nextOutput.constData();
    EXPECT_EQ(ReadAll(dir.filePath("smshosts01.txt")), hosts);
    EXPECT_EQ(simtest::TestClient().Transact(port, "demo", "demo", CreditsRequest()).finalReply,
              "Feedback OK Credits=999");

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(5000));
    EXPECT_EQ(first.exitCode(), 0);
    ASSERT_TRUE(WaitForOutput(next, nextOutput, "Ctrl+C")) << nextOutput.constData();
    const quint16 nextPort = FirstPort(nextOutput.mid(nextOutput.indexOf("listening on")));
    EXPECT_EQ(ReadAll(dir.filePath("smshosts01.txt")), "127.0.0.1:" + QByteArray::number(nextPort) + "\r\n");
    EXPECT_EQ(simtest::TestClient().Transact(nextPort, "demo", "demo", CreditsRequest()).finalReply,
              "Feedback OK Credits=999");
    const auto inquiry =
        simtest::TestClient().Transact(nextPort, "demo", "demo", Request("08", {{"22", "ref0"}, {"24", "6"}}));
    ASSERT_TRUE(inquiry.finalReply);
    EXPECT_TRUE(inquiry.finalReply->startsWith("Feedback OK=ref0\t")) << inquiry.finalReply->constData();
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0);
}

// A simulator killed (SIGKILL) at a random moment during a Send loses at most the changes of its
// last second, with no message and with 100,000 messages stored before: every batch acknowledged
// more than a second before the kill is in the state it leaves. What the state holds is whole
// batches in the order they were sent, with the balance that goes with them, and it holds every
// batch acknowledged before the last change it has (by that change's own time). A new program
// starts on it.
TEST(Program, AKilledSimulatorLosesAtMostItsLastSecond) {
    std::mt19937 random(std::random_device{}());
    for (const qint64 stored : {qint64(0), qint64(100000)}) {
        SCOPED_TRACE(stored);
        QTemporaryDir dir;
        const QString state = dir.filePath("gateway-sim-state.json");
        if (stored > 0) {
            ASSERT_TRUE(simtest::WriteStateOfMessages(state, stored, 5));
        }
        QFile accounts(dir.filePath("accounts.txt"));
        ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
        accounts.write("demo demo 1000000000\n");
        accounts.close();
        const QStringList args{"--hosts-dir", dir.path(), "--state", state, "--accounts", accounts.fileName()};
        QProcess process;
        process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), args);
        QByteArray output;
        ASSERT_TRUE(WaitForOutput(process, output, "Ctrl+C")) << output.constData();
        EXPECT_TRUE(output.contains("(" + QByteArray::number(stored) + " stored messages)")) << output.constData();
        EXPECT_TRUE(output.contains("balance 1000000000\n")) << output.constData();  // as a user typed it
        const quint16 port = FirstPort(output);

        struct Ack {
            int batch;
            QDateTime at;
        };
        std::mutex mutex;
        std::condition_variable acknowledged;
        std::vector<Ack> acks;
        std::thread sender([&] {
            for (int batch = 0; batch < 100000; ++batch) {
                const auto reply =
                    simtest::TestClient().Transact(port, "demo", "demo", SendTo(batch * 100, 100)).finalReply;
                if (reply != "Feedback OK") return;  // killed
                std::lock_guard lock(mutex);
                acks.push_back({batch, QDateTime::currentDateTimeUtc()});
                acknowledged.notify_all();
            }
        });
        const std::size_t killAfter = std::uniform_int_distribution<std::size_t>(5, 60)(random);
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(acknowledged.wait_for(lock, std::chrono::minutes(2), [&] { return acks.size() >= killAfter; }));
        }
        const QDateTime killedAt = QDateTime::currentDateTimeUtc();
        process.kill();
        ASSERT_TRUE(process.waitForFinished(60000));
        sender.join();

        const gatewaysim::StoredState after = gatewaysim::ReadState(state);
        ASSERT_GE(static_cast<qint64>(after.state.messages.size()), stored);
        const qint64 kept = static_cast<qint64>(after.state.messages.size()) - stored;
        EXPECT_EQ(kept % 100, 0) << kept;
        for (qint64 i = 0; i < kept; ++i) {
            if (after.state.messages[static_cast<std::size_t>(stored + i)].reference != "ref" + QByteArray::number(i)) {
                ADD_FAILURE() << "message " << i << " of the Send is not in its place";
                break;
            }
        }
        ASSERT_EQ(after.state.accounts.size(), 1u);
        EXPECT_EQ(after.state.accounts[0].balance, 1e9 - static_cast<double>(kept));
        for (const Ack& ack : acks) {
            if (ack.batch < kept / 100) continue;
            EXPECT_LE(ack.at.msecsTo(killedAt), 1000) << "batch " << ack.batch << ", acknowledged "
                                                      << ack.at.msecsTo(killedAt) << " ms before the kill, is lost";
            EXPECT_GE(ack.at, after.lastChangeTime)
                << "batch " << ack.batch << ", acknowledged before the last change kept, is lost";
        }

        QProcess again;
        again.start(QStringLiteral(GATEWAY_SIM_PROGRAM), args);
        QByteArray second;
        EXPECT_TRUE(WaitForOutput(again, second, "Ctrl+C")) << second.constData();
        EXPECT_TRUE(second.contains("(" + QByteArray::number(stored + kept) + " stored messages)"))
            << second.constData();
        again.terminate();
        EXPECT_TRUE(again.waitForFinished(60000));
    }
}

namespace {

// The resident memory of a process in bytes, -1 when it cannot be read.
qint64 ResidentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Logs in on a connection of its own; false when the login is not accepted.
bool LogIn(simtest::TestClient& client, quint16 port, const QByteArray& userKey, const QByteArray& password) {
    if (!client.Connect(port)) return false;
    client.WriteFrame("USERKEY ", userKey);
    const auto challenge = client.ReadFrame();
    if (!challenge) return false;
    client.WriteFrame("RANDOM  ",
                      gatewaysim::ExpectedLoginResponse(gatewaysim::DecodeFrame(*challenge).payload, password));
    const auto login = client.ReadFrame();
    return login && gatewaysim::DecodeFrame(*login).payload == "Feedback OK";
}

}  // namespace

// A flood of connections to the descriptor limit (ulimit -n 64) keeps no honest client out: the
// connections that wait most idly make room for new ones, those that have sent nothing first, then
// those that stopped in a frame before their login, then those logged in that went quiet. Each
// honest transaction, between bursts of the flood and beside far more flooding connections than
// the program may hold, is answered.
TEST(Program, AFloodOfConnectionsKeepsNoHonestClientOut) {
    QTemporaryDir dir;
    // The log goes to a file: a line for each connection closed to make room would fill a pipe
    // that nobody reads meanwhile.
    const QString log = dir.filePath("log.txt");
    QProcess process;
    process.setStandardOutputFile(log);
    process.start(QStringLiteral("sh"),
                  {"-c", "ulimit -n 64 && exec \"$0\" \"$@\"", QStringLiteral(GATEWAY_SIM_PROGRAM), "--hosts-dir",
                   dir.path(), "--user", "tester", "--password", "pw"});
    auto logHolds = [&](const QByteArray& text) {
        QElapsedTimer timer;
        timer.start();
        while (!ReadAll(log).contains(text) && timer.elapsed() < 60000) process.waitForFinished(10);
        return ReadAll(log).contains(text);
    };
    ASSERT_TRUE(logHolds("Ctrl+C")) << ReadAll(log).constData();
    const quint16 port = FirstPort(ReadAll(log));

    struct Flood {
        const char* what;
        std::function<bool(simtest::TestClient&)> open;  // opens one flooding connection
    };
    const Flood floods[] = {
        {"silent", [&](simtest::TestClient& c) { return c.Connect(port); }},
        {"half a user key frame",
         [&](simtest::TestClient& c) {
             if (!c.Connect(port)) return false;
             c.Write(gatewaysim::EncodeFrame("USERKEY ", "tester").left(6));
             return true;
         }},
        {"logged in and quiet", [&](simtest::TestClient& c) { return LogIn(c, port, "tester", "pw"); }},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.what);
        std::deque<simtest::TestClient> flooding;
        auto burst = [&](int count) {
            for (int i = 0; i < count; ++i) {
                if (!flood.open(flooding.emplace_back())) flooding.pop_back();  // made room for, or not taken
            }
        };
        burst(100);
        for (int honest = 0; honest < 10; ++honest) {
            EXPECT_EQ(simtest::TestClient().Transact(port, "tester", "pw", CreditsRequest()).finalReply,
                      "Feedback OK Credits=100")
                << "honest client " << honest;
            burst(20);
        }
    }
    EXPECT_TRUE(logHolds("closed to make room for a new connection"));
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
}

// The program lets go of a request once it has answered it, whatever other connections do
// meanwhile: a client sends large requests (about 29 MB each, well within the request bound)
// and keeps its connection open after each reply while a second client connects, transacts
// and closes; after eight such rounds the program holds less than one request more than it did
// before the first.
TEST(Program, LetsGoOfEachAnsweredRequestWhateverOtherConnectionsDo) {
    QTemporaryDir dir;
    QProcess process;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps what is freed for a while (to catch a late use) and gives memory back
    // to the system only now and then: here it is to do neither, so that the program's resident
    // memory shows what it holds.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (options.isEmpty() ? QString() : options + QLatin1Char(':')) +
                           QStringLiteral("quarantine_size_mb=0:allocator_release_to_os_interval_ms=0"));
    process.setProcessEnvironment(environment);
#endif
    process.start(QStringLiteral(GATEWAY_SIM_PROGRAM), {"--hosts-dir", dir.path()});
    QByteArray output;
    ASSERT_TRUE(WaitForOutput(process, output, "Ctrl+C")) << output.constData();
    const quint16 port = FirstPort(output);

    // 20,000 recipients of a text of 1,377 characters each: more than the demo account's credits,
    // so that it is refused and the model stores nothing.
    std::vector<gatewaysim::RequestItem> items;
    for (int i = 0; i < 20000; ++i) {
        items.push_back({"08", "+49170" + QByteArray::number(1000000 + i)});
        items.push_back({"09", "01012026000000_" + QByteArray::number(i)});
        items.push_back({"50", QByteArray(1377, 'a' + i % 26)});
    }
    const QByteArray request = Request("02", items);
    const QByteArray frame = gatewaysim::EncodeFrame("SMSDATA ", request);

    int transactions = 0;
    auto round = [&] {
        simtest::TestClient large, other;
        ASSERT_TRUE(LogIn(large, port, "demo", "demo"));
        large.Write(frame);
        const auto reply = large.ReadFrame();
        ASSERT_TRUE(reply);
        ASSERT_EQ(gatewaysim::DecodeFrame(*reply).payload, "Not enough Credits available");
        // Answered, and still open while another connection ends.
        EXPECT_EQ(other.Transact(port, "demo", "demo", CreditsRequest()).finalReply, "Feedback OK Credits=1000");
        ASSERT_TRUE(WaitForOutput(process, output, "#" + QByteArray::number(transactions + 2) + " port"));
        large.Close();
        ASSERT_TRUE(WaitForOutput(process, output, "#" + QByteArray::number(transactions + 1) + " port"));
        transactions += 2;
    };
    // From after a first round: what the first large request leaves behind for good (the memory
    // allocator's arenas of the threads that decoded it, their stacks) is no request kept, and
    // how much of it there is depends on how the threads met under the machine's load.
    round();
    const qint64 before = ResidentBytes(process.processId());
    ASSERT_GT(before, 0);
    for (int i = 0; i < 8; ++i) round();
    // The last request's memory goes once its record has been logged and let go, which on a busy
    // machine may come a while after the log line: waited for (a simulator that keeps the records
    // never gets there).
    qint64 after = ResidentBytes(process.processId());
    QElapsedTimer waited;
    waited.start();
    while (after - before >= request.size() && waited.elapsed() < 60000) {
        QThread::msleep(100);
        after = ResidentBytes(process.processId());
    }
    EXPECT_LT(after - before, request.size()) << "before " << before << " after " << after;
    EXPECT_TRUE(output.contains("recipients 20000 reply 'Not enough Credits available'")) << output.constData();

    process.terminate();
    EXPECT_TRUE(process.waitForFinished(60000));
}
