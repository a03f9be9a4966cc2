// Random logos: the logo list reply, the cache files, and the download of a new draw from a small
// HTTP server on loopback (list, 21 logos, refused lists, failures, a busy download, time-outs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>

#include "../files/HostilePictures.h"
#include "../files/HeaderFlood.h"
#include "../files/NotRegularFiles.h"
#include "../files/SmallFileSystem.h"
#include "../files/WebServer.h"
#include "GatewaySimulator.h"
#include "MainWindowTestSupport.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/UrlTransfer.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/Folders.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

QByteArray Bitmap(QRgb color, int width = 72, int height = 14) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An HTTP server on loopback that answers GET requests from a table of paths.
class LogoServer {
public:
    LogoServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }

    std::map<QByteArray, QByteArray> bodies;  // path -> body (a missing path gets a 404 page)
    // path -> the length an endless body declares (-1: none, the body ends with the connection,
    // which it never does): such a path is answered with zeros for as long as the client reads.
    std::map<QByteArray, qint64> endless;
    qint64 endlessSent = 0;           // bytes of endless bodies written so far
    QList<QByteArray> requests;       // paths in the order asked
    int delayMs = 0;                  // answer late
    bool silent = false;              // never answer
    bool hangUp = false;              // close the connection without an answer
    bool endlessHeaders = false;      // short header lines without end, one every few milliseconds
    bool headerFlood = false;         // header lines without end, as fast as the client takes them
    qint64 headerBytesSent = 0;       // bytes of such header lines written so far
    std::function<void()> onRequest;  // called as each request arrives

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QByteArray path = buffer.split(' ').value(1);
        pending_.erase(socket);
        requests << path;
        if (onRequest) onRequest();
        if (hangUp) {
            socket->disconnectFromHost();
            return;
        }
        if (silent) return;
        if (endlessHeaders) {
            socket->write("HTTP/1.1 200 OK\r\n");
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                const QByteArray line = "X-Filler: " + QByteArray(10, 'f') + "\r\n";
                socket->write(line);
                headerBytesSent += line.size();
            });
            timer->start(2);
            return;
        }
        if (headerFlood) {
            testfiles::FloodWithHeaderLines(socket, &headerBytesSent);
            return;
        }
        if (const auto it = endless.find(path); it != endless.end()) {
            Stream(socket, it->second);
            return;
        }
        const auto answer = [this, socket, path] {
            const auto it = bodies.find(path);
            const bool found = it != bodies.end();
            const QByteArray body = found ? it->second : QByteArray("<html>Object Not Found</html>");
            socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, socket, answer);
        else
            answer();
    }

    // Writes the header, then zeros whenever what was written before has gone out, for as long as
    // the connection lasts. A small send buffer keeps what lies between the two ends small.
    void Stream(QTcpSocket* socket, qint64 declared) {
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        socket->write("HTTP/1.1 200 OK\r\n" +
                      (declared >= 0 ? "Content-Length: " + QByteArray::number(declared) + "\r\n" : QByteArray()) +
                      "Connection: close\r\n\r\n");
        const auto more = [this, socket] {
            static const QByteArray chunk(64 * 1024, '\0');
            if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0) return;
            socket->write(chunk);
            endlessSent += chunk.size();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

const QByteArray kList = "/img/RandomLogos/Logos.txt";
QByteArray LogoPath(int n) {
    return QStringLiteral("/img/RandomLogos/%1.bmp").arg(n, 4, 10, QLatin1Char('0')).toLatin1();
}

class RandomLogos : public ::testing::Test {
protected:
    void SetUp() override {
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        UseHost(QString("127.0.0.1:%1").arg(server.Port()));
        for (int n = 1; n <= 3; ++n) server.bodies[LogoPath(n)] = Bitmap(qRgb(40 * n, 0, 0));
    }

    void UseHost(const QString& host) {
        QSettings conf(os::ProgramFolder() + "/SMSVantor.conf", QSettings::IniFormat);
        conf.setValue("Service/WebHost", host);
    }

    // Old logos in every cache slot.
    void SeedCache() {
        for (int i = 0; i <= 20; ++i) ASSERT_TRUE(frmSMSVantor::SaveRandomLogoFile(i, old));
    }

    // The application first: the server's socket is watched by the event loop of the thread's
    // application (made without one, the first test of a run would never see a request).
    const bool application = (mwtest::EnsureApplication(), true);
    const QByteArray old = Bitmap(qRgb(0, 0, 200), 60, 10);
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    LogoServer server;
    std::unique_ptr<frmSMSVantor> window;
};

}  // namespace

TEST(RandomLogoList, CountOfTheReply) {
    struct Case {
        QString reply;
        bool accepted;
        int32_t count;
    };
    const Case cases[] = {
        {"Logos:650", true, 650},
        {"logos: 12", true, 12},
        {"LoGoS:7:extra", true, 7},
        {"Logos:12.5", true, 12},  // halves to the even neighbour
        {"Logos:abc", true, 0},
        {"Logos:", true, 0},
        {"Logos", false, 0},  // no colon
        {"Logos:-4", false, 0},
        {"Logos:99999999999", false, 0},
        {"The object not found here. Logos:5", false, 0},
        {"Logos:5 OBJECT NOT FOUND", false, 0},
        {"<html>Logos:5</html>", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        bool accepted = !c.accepted;
        EXPECT_EQ(frmSMSVantor::ParseRandomLogoCount(c.reply, accepted), c.count) << c.reply.toStdString();
        EXPECT_EQ(accepted, c.accepted) << c.reply.toStdString();
    }
}

TEST(RandomLogoList, BitmapOfARawReply) {
    const QByteArray bmp = "BM" + QByteArray(10, 'x');
    struct Case {
        QByteArray reply;
        bool accepted;
        QByteArray body;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\n" + bmp + "trailing", true, bmp},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nGIF89", false, "GIF89"},
        {"HTTP/1.1 404\r\nContent-Length: 12\r\n\r\nObject not found", false, ""},
        {"HTTP/1.1 200 OK\r\n\r\n" + bmp, false, ""},  // no length
    };
    for (const Case& c : cases) {
        bool accepted = !c.accepted;
        EXPECT_EQ(frmSMSVantor::ExtractBitmapFromHttpReply(c.reply, accepted), c.body) << c.reply.toStdString();
        EXPECT_EQ(accepted, c.accepted) << c.reply.toStdString();
    }
}

TEST_F(RandomLogos, CacheFileIsReplacedWholeAndOnlyByAPicture) {
    const QByteArray longer = Bitmap(qRgb(1, 2, 3), 50, 20);  // within what a logo message carries
    const QByteArray shorter = Bitmap(qRgb(4, 5, 6), 10, 4);
    ASSERT_TRUE(frmSMSVantor::SaveRandomLogoFile(4, longer));
    ASSERT_TRUE(frmSMSVantor::SaveRandomLogoFile(4, shorter));
    EXPECT_EQ(ReadFile(folder.Path() + "/0004.bmp"), shorter);
    EXPECT_FALSE(frmSMSVantor::SaveRandomLogoFile(4, "<html>Object Not Found</html>"));
    EXPECT_EQ(ReadFile(folder.Path() + "/0004.bmp"), shorter);
    EXPECT_FALSE(frmSMSVantor::SaveRandomLogoFile(21, shorter));
}

TEST_F(RandomLogos, PickingASlot) {
    // What a cell shows in its middle.
    const auto middle = [](QLabel* cell) {
        return cell->grab().toImage().pixel(cell->width() / 2, cell->height() / 2);
    };
    // No cache files: nothing shows, nothing is picked, and every cell is an empty (grey) place.
    state.SelectedRandomLogoIndex = 9;
    window->LoadRandomLogoImages();
    EXPECT_EQ(state.SelectedRandomLogoIndex, 0);
    for (QLabel* logo : {window->imgRandomLogo[0], window->imgRandomLogo[20], window->imgSelectedRandomLogo}) {
        EXPECT_TRUE(logo->pixmap().isNull());
        EXPECT_EQ(middle(logo), logo->palette().color(QPalette::Midlight).rgb()) << logo->objectName().toStdString();
    }
    for (QLabel* logo : window->imgRandomLogo) EXPECT_TRUE(logo->pixmap().isNull());

    SeedCache();
    ASSERT_TRUE(frmSMSVantor::SaveRandomLogoFile(6, Bitmap(qRgb(9, 9, 9), 30, 12)));
    window->LoadRandomLogoImages();
    EXPECT_EQ(window->imgSelectedRandomLogo->pixmap().size(), QSize(60, 10));
    // A cached logo fills its cell, and the picked one its box.
    for (QLabel* logo : {window->imgRandomLogo[0], window->imgSelectedRandomLogo})
        EXPECT_EQ(middle(logo), qRgb(0, 0, 200)) << logo->objectName().toStdString();
    // A click on slot 6 picks it; a slot whose file is gone changes nothing.
    QLabel* six = window->imgRandomLogo[6];
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), six->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), six->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(six, &press);
    QApplication::sendEvent(six, &release);
    EXPECT_EQ(state.SelectedRandomLogoIndex, 6);
    EXPECT_EQ(window->imgSelectedRandomLogo->pixmap().size(), QSize(30, 12));
    ASSERT_TRUE(QFile::remove(folder.Path() + "/0002.bmp"));
    EXPECT_FALSE(window->imgRandomLogo_Click(2));
    EXPECT_EQ(state.SelectedRandomLogoIndex, 6);
    EXPECT_EQ(window->imgSelectedRandomLogo->pixmap().size(), QSize(30, 12));
}

TEST_F(RandomLogos, ACacheFileThatIsNotRegularOrTooLargeIsNoLogo) {
    SeedCache();
    const QString path = frmSMSVantor::RandomLogoFilePath(3);
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, kMessagePayloadBytes + 1);
        testfiles::Watchdog watchdog(path);
        window->imgRandomLogo[3]->clear();
        window->LoadRandomLogoImages();
        EXPECT_TRUE(window->imgRandomLogo[3]->pixmap().isNull());
        EXPECT_FALSE(window->imgRandomLogo[4]->pixmap().isNull());
        EXPECT_FALSE(window->imgRandomLogo_Click(3));
        EXPECT_EQ(state.SelectedRandomLogoIndex, 0);
        EXPECT_FALSE(watchdog.Fired()) << "the logo cache's reader waited on the pipe";
        testfiles::Remove(path);
    }
    // Nor is a logo larger than a logo message carries written into the cache.
    EXPECT_FALSE(frmSMSVantor::SaveRandomLogoFile(3, Bitmap(qRgb(1, 2, 3), 200, 100)));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RandomLogos, TwentyOneOversizedCacheFilesAreNotRead) {
    // Each file a picture that Qt would show, followed by 32 MiB that no logo holds (sparse:
    // no disk space): read whole, the 21 of them would take 700 MB at the start.
    const QByteArray logo = Bitmap(qRgb(0, 200, 0));
    for (int i = 0; i <= 20; ++i) {
        const QString path = frmSMSVantor::RandomLogoFilePath(i);
        testfiles::Make(testfiles::Kind::OverLarge, path, 32LL * 1024 * 1024);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(logo), logo.size());
    }
    window->LoadRandomLogoImages();
    for (int i = 0; i <= 20; ++i) {
        EXPECT_TRUE(window->imgRandomLogo[i]->pixmap().isNull()) << i;
        // What the cache's reader takes of such a file: nothing (the size alone refuses it).
        const os::FileRead read = os::ReadRegularFile(frmSMSVantor::RandomLogoFilePath(i), kMessagePayloadBytes);
        EXPECT_EQ(read.failure, os::FileReadFailure::TooLarge) << i;
        EXPECT_TRUE(read.bytes.isEmpty()) << i;
    }
    EXPECT_TRUE(window->imgSelectedRandomLogo->pixmap().isNull());
}

// The cache's byte bound is what one logo message carries: a file of exactly that many bytes is a
// logo, one byte more is none.
TEST_F(RandomLogos, ACacheFileOfTheMessagesSizeIsALogoAndOneByteMoreIsNone) {
    const QByteArray logo = Bitmap(qRgb(0, 0, 200));
    ASSERT_LT(logo.size(), kMessagePayloadBytes);
    const std::pair<int, qint64> files[] = {{2, kMessagePayloadBytes}, {3, kMessagePayloadBytes + 1}};
    for (const auto& [slot, size] : files) {
        QFile file(frmSMSVantor::RandomLogoFilePath(slot));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(logo + QByteArray(size - logo.size(), '\0')), size);
    }
    window->LoadRandomLogoImages();
    EXPECT_FALSE(window->imgRandomLogo[2]->pixmap().isNull());
    EXPECT_TRUE(window->imgRandomLogo[3]->pixmap().isNull());
}

TEST_F(RandomLogos, TwentyOneCacheFilesThatWouldBecomeHugePicturesAreNoLogos) {
    // Each file within the cache's byte bound, each declaring 25 million pixels or more, or
    // compressed (an SVGZ of 3 MB, a PNG whose text is): the start is as without them (decoded as
    // they ask, the 21 would take gigabytes); of the PNG only its picture is read.
    const auto& hostile = testpictures::HostilePictures();
    const auto of = [&](int slot) -> const testpictures::Hostile& { return hostile[slot % hostile.size()]; };
    for (int i = 0; i <= 20; ++i) {
        QFile file(frmSMSVantor::RandomLogoFilePath(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(of(i).bytes), of(i).bytes.size());
    }
    state.SelectedRandomLogoIndex = 7;
    const double before = testpictures::PeakMegabytes();
    window->LoadRandomLogoImages();
    EXPECT_LT(testpictures::PeakMegabytes() - before, 16.0);
    for (int i = 0; i <= 20; ++i) {
        SCOPED_TRACE(of(i).name);
        EXPECT_EQ(window->imgRandomLogo[i]->pixmap().isNull() ? QSize() : window->imgRandomLogo[i]->pixmap().size(),
                  of(i).picture)
            << i;
        EXPECT_EQ(ReadPictureFile(frmSMSVantor::RandomLogoFilePath(i), kMessagePicture).Refused(),
                  of(i).declared.isValid())
            << i;
    }
    EXPECT_TRUE(window->imgSelectedRandomLogo->pixmap().isNull());
    EXPECT_EQ(state.SelectedRandomLogoIndex, 0);
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(window->imgRandomLogo_Click(i), of(i).picture.isValid()) << i;
}

TEST_F(RandomLogos, ADownloadedLogoThatWouldBecomeAHugePictureIsNotCached) {
    // The bitmaps among them start with "BM" and are below 4000 bytes, as a logo is.
    SeedCache();
    server.bodies[kList] = "Logos:1";
    for (const testpictures::Hostile& h : testpictures::HostilePictures()) {
        if (h.picture.isValid()) continue;  // a logo (its text aside)
        SCOPED_TRACE(h.name);
        server.requests.clear();
        server.bodies[LogoPath(1)] = h.bytes;
        window->cmdRandomLogoRefresh->click();
        EXPECT_EQ(server.requests.size(), 2);  // the list and the first logo, which ends the download
        EXPECT_FALSE(frmSMSVantor::SaveRandomLogoFile(0, h.bytes));
        EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);
    }
}

TEST_F(RandomLogos, DownloadFillsEverySlotFromTheList) {
    server.bodies[kList] = "Logos:3";
    SeedCache();
    window->LoadRandomLogoImages();
    state.SelectedRandomLogoIndex = 5;
    window->cmdRandomLogoRefresh->click();
    ASSERT_EQ(server.requests.size(), 22);
    EXPECT_EQ(server.requests[0], kList);
    for (int i = 0; i <= 20; ++i) {
        const QByteArray path = server.requests[i + 1];
        ASSERT_NE(server.bodies.count(path), 0u) << path.toStdString();
        // The cache file holds the reply's body byte for byte (replacing the larger old one).
        EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), server.bodies[path]) << i;
        EXPECT_EQ(window->imgRandomLogo[i]->pixmap().size(), QSize(72, 14)) << i;
    }
    EXPECT_EQ(state.SelectedRandomLogoIndex, 0);
    EXPECT_EQ(window->imgSelectedRandomLogo->pixmap().size(), QSize(72, 14));
    EXPECT_FALSE(window->RandomLogoDownloadRunning());

    // With no logos on offer every slot gets logo number 1.
    server.requests.clear();
    server.bodies[kList] = "logos: 0";
    window->cmdRandomLogoRefresh->click();
    ASSERT_EQ(server.requests.size(), 22);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(server.requests[i], LogoPath(1));
}

TEST_F(RandomLogos, RefusedListEndsTheCommandAndTheButtonWorksAgain) {
    SeedCache();
    for (const QByteArray& list : {QByteArray("Error: object NOT found"), QByteArray("Logos"), QByteArray("Menu:4")}) {
        server.requests.clear();
        server.bodies[kList] = list;
        window->cmdRandomLogoRefresh->click();
        EXPECT_EQ(server.requests.size(), 1) << list.toStdString();
        EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);
    }
    server.bodies.erase(kList);  // the server's error page
    server.requests.clear();
    window->cmdRandomLogoRefresh->click();
    EXPECT_EQ(server.requests.size(), 1);
    server.bodies[kList] = "Logos:1";
    window->cmdRandomLogoRefresh->click();
    EXPECT_EQ(server.requests.size(), 23);
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(20)), server.bodies[LogoPath(1)]);
}

TEST_F(RandomLogos, ALogoThatIsNoPictureEndsTheDownload) {
    SeedCache();
    server.bodies[kList] = "Logos:1";
    server.onRequest = [this] {
        if (server.requests.size() == 5) server.bodies[LogoPath(1)] = "Object moved";  // the fourth logo
    };
    window->cmdRandomLogoRefresh->click();
    EXPECT_EQ(server.requests.size(), 5);
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), Bitmap(qRgb(40, 0, 0))) << i;
    for (int i = 3; i <= 20; ++i) EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), old) << i;
    EXPECT_EQ(window->imgRandomLogo[2]->pixmap().size(), QSize(72, 14));
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
}

TEST_F(RandomLogos, NoServerOrNoReplyEndsQuietly) {
    SeedCache();
    UseHost(QString("127.0.0.1:%1").arg(gatewaysim::GatewaySimulator::FindClosedPort()));
    window->cmdRandomLogoRefresh->click();
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);

    // A server that takes the request and closes the connection without an answer (the default
    // time-out, half a minute, is never reached).
    UseHost(QString("127.0.0.1:%1").arg(server.Port()));
    server.hangUp = true;
    window->cmdRandomLogoRefresh->click();
    // (Qt may ask once more on a connection closed before any answer.)
    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_EQ(server.requests.count(kList), server.requests.size());
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);

    // A server that never answers: the request ends with the time-out, long before the default
    // one would end it. (Whether the request reached the server before the time-out is up to the
    // machine's load: the server is not asked.)
    server.hangUp = false;
    server.silent = true;
    server.requests.clear();
    window->Inet1->SetTimeOut(300);
    QElapsedTimer clock;
    clock.start();
    window->cmdRandomLogoRefresh->click();
    EXPECT_LT(clock.elapsed(), client::UrlTransfer::kDefaultTimeOutMs);
    EXPECT_EQ(server.requests.count(kList), server.requests.size());
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);

    // Header lines that trickle without end: they end with the headers' own time, long before the
    // request's.
    server.silent = false;
    server.endlessHeaders = true;
    window->Inet1->SetTimeOut(client::UrlTransfer::kDefaultTimeOutMs);
    window->Inet1->SetHeaderTimeOut(300);
    QElapsedTimer headersClock;
    headersClock.start();
    window->cmdRandomLogoRefresh->click();
    // (Far below the request's time, which a coarse timer may end up to a twentieth early.)
    EXPECT_LT(headersClock.elapsed(), client::UrlTransfer::kDefaultTimeOutMs / 3);
    EXPECT_GT(server.headerBytesSent, 0);
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);
}

// A host that answers the list or a logo with 50 MB, declared or not: the download reads no more
// than a list or a logo may be, ends, and says so; the cache stays as it was.
TEST_F(RandomLogos, AReplyLongerThanItsUseEndsTheDownloadAndTheUserIsTold) {
    SeedCache();
    constexpr qint64 kHuge = 50LL * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray path;
        qint64 declared;
        qint64 bound;  // what the reply may be
        int requests;
    };
    const Case cases[] = {
        {"a list of 50 MB", kList, kHuge, 8192, 1},
        {"an endless list", kList, -1, 8192, 1},
        {"a logo of 50 MB", LogoPath(1), kHuge, 4000, 2},
        {"an endless logo", LogoPath(1), -1, 4000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.bodies[kList] = "Logos:1";
        server.endless = {{c.path, c.declared}};
        server.endlessSent = 0;
        server.requests.clear();
        const QString address = QString("http://127.0.0.1:%1").arg(server.Port()) + QString::fromLatin1(c.path);
        prompts.ExpectMessageBox(
            {.textContains = GetLanguageText(1, 207) + "\r\n" +
                             FillTextMarks(GetLanguageText(1, 1160), {address, QString::number(c.bound)}),
             .icon = ui::MsgBoxIcon::Exclamation});
        window->cmdRandomLogoRefresh->click();
        prompts.VerifyAllShown();
        EXPECT_EQ(server.requests.size(), c.requests);
        // What the host got out before the client let go: the reply's start and what the two
        // ends' buffers hold, far from the 50 MB.
        EXPECT_LT(server.endlessSent, 8LL * 1024 * 1024);
        for (int i = 0; i <= 20; ++i) EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), old) << i;
        EXPECT_FALSE(window->RandomLogoDownloadRunning());
    }
    // Header lines without end, as fast as the program takes them: the reply is longer than its
    // use as soon as the headers pass their bound, long before any time ends it.
    server.endless.clear();
    server.headerFlood = true;
    server.requests.clear();
    window->Inet1->SetHeaderTimeOut(client::UrlTransfer::kDefaultTimeOutMs);
    const QString list = QString("http://127.0.0.1:%1").arg(server.Port()) + QString::fromLatin1(kList);
    prompts.ExpectMessageBox(
        {.textContains = GetLanguageText(1, 207) + "\r\n" + FillTextMarks(GetLanguageText(1, 1160), {list, "8192"}),
         .icon = ui::MsgBoxIcon::Exclamation});
    QElapsedTimer clock;
    clock.start();
    window->cmdRandomLogoRefresh->click();
    prompts.VerifyAllShown();
    EXPECT_LT(clock.elapsed(), client::UrlTransfer::kDefaultHeaderTimeOutMs);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_LT(server.headerBytesSent, 8LL * 1024 * 1024);
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), old) << i;
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    server.headerFlood = false;
    // In the window's language.
    state.Language = 2;
    server.endless = {{kList, -1}};
    prompts.ExpectMessageBox({.textContains = GetLanguageText(2, 1160).section(kTextMark, 0, 0)});
    window->cmdRandomLogoRefresh->click();
    prompts.VerifyAllShown();
}

// The download on a full disk: the first logo cannot be written, the user is told why (as a
// failed write is told), and the cached logo stays as it was.
TEST_F(RandomLogos, ALogoThatCannotBeWrittenIsReportedAndTheCachedOneKept) {
    testfs::RunAlone(QStringLiteral("RandomLogos.DISABLED_ALogoOnAFullDisk"), 256 * 1024);
}

TEST_F(RandomLogos, DISABLED_ALogoOnAFullDisk) {
    const QString small = testfs::Folder();
    ASSERT_FALSE(small.isEmpty());
    // The program folder, with the cache, on the small file system.
    ::setenv("SMSVANTOR_HOME", qPrintable(small), 1);
    UseHost(QString("127.0.0.1:%1").arg(server.Port()));
    SeedCache();
    server.bodies[kList] = "Logos:1";
    const QString first = frmSMSVantor::RandomLogoFilePath(0);
    ASSERT_TRUE(first.startsWith(small));
    testfs::FillLeaving(small, 0);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 207) + "\r\n" +
                                              FillTextMarks(GetLanguageText(1, 1103), {first}) +
                                              "\r\nNo space left on device",
                              .icon = ui::MsgBoxIcon::Exclamation});
    window->cmdRandomLogoRefresh->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(server.requests.size(), 2);  // the list and the first logo, which ends the download
    EXPECT_EQ(ReadFile(first), old);
    EXPECT_EQ(testfs::Entries(small).size(), 22) << "a temporary file stayed behind";
}

// While the download runs, its command reads as its Cancel and ends it: at once, while the server
// holds a request, with no second download started; the slots done so far keep their logos.
TEST_F(RandomLogos, TheCommandCancelsTheDownloadWhileItRuns) {
    SeedCache();
    server.bodies[kList] = "Logos:1";
    server.onRequest = [this] {
        if (server.requests.size() != 3) return;
        server.silent = true;  // the second logo is never answered
        EXPECT_TRUE(window->RandomLogoDownloadRunning());
        EXPECT_TRUE(window->cmdRandomLogoRefresh->isEnabled());
        EXPECT_EQ(window->cmdRandomLogoRefresh->text(), GetLanguageText(1, 1170));
        EXPECT_FALSE(window->cmdSend->isEnabled());
        window->cmdRandomLogoRefresh->click();
    };
    // No time ends the held request: only the Cancel can (the watchdog, should it not).
    window->Inet1->SetTimeOut(3600 * 1000);
    window->Inet1->SetHeaderTimeOut(3600 * 1000);
    window->SetRandomLogoRefreshTimeOut(3600 * 1000);
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        window->Inet1->Cancel();
    });
    watchdog.start(60000);
    window->cmdRandomLogoRefresh->click();
    EXPECT_FALSE(watchdogFired) << "the download did not end at its Cancel";
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests.count(kList), 1);
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    EXPECT_FALSE(window->RunActive());
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), server.bodies[LogoPath(1)]);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), old) << i;
    EXPECT_TRUE(window->cmdRandomLogoRefresh->isEnabled());
    EXPECT_EQ(window->cmdRandomLogoRefresh->text(), GetLanguageText(1, 176));

    // A second click starts a new download, once the first has ended.
    server.silent = false;
    server.onRequest = nullptr;
    server.requests.clear();
    window->cmdRandomLogoRefresh->click();
    EXPECT_EQ(server.requests.size(), 22);
}

// The whole download has a time of its own: a host that answers each request well within the
// request's time (here each after a tenth of a second) holds it no longer than that.
TEST_F(RandomLogos, TheWholeDownloadEndsWithItsOwnTime) {
    SeedCache();
    server.bodies[kList] = "Logos:1";
    server.delayMs = 100;
    window->SetRandomLogoRefreshTimeOut(250);
    ASSERT_EQ(window->Inet1->TimeOut(), UrlTransfer::kDefaultTimeOutMs);
    window->cmdRandomLogoRefresh->click();
    // Three answers take at least 300 ms: the list and at most two logos came.
    EXPECT_LE(server.requests.size(), 3);
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
    EXPECT_FALSE(window->RunActive());
    EXPECT_EQ(window->Inet1->TimeOut(), UrlTransfer::kDefaultTimeOutMs);
    for (int i = 2; i <= 20; ++i) EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), old) << i;
}

// Through the proxy the user's http_proxy names: the host's name is never looked up, the proxy
// gets every request; an error page longer than the list may be ends the download as an error
// page does, without the box of a reply too long for its use.
TEST_F(RandomLogos, ThroughTheUsersProxyAndAnErrorPageOfAnyLength) {
    SeedCache();
    testweb::NoProxy noProxy;
    testweb::WebServer proxy;
    const auto reply = [](const QByteArray& status, const QByteArray& body) {
        return testweb::Reply{testweb::Reply::Kind::Bytes, "HTTP/1.1 " + status + "\r\nContent-Length: " +
                                                               QByteArray::number(body.size()) + "\r\n\r\n" + body};
    };
    const QByteArray site = "http://logos.invalid";
    proxy.Serve(site + kList, reply("200 OK", "Logos:2"));
    for (int n = 1; n <= 2; ++n) proxy.Serve(site + LogoPath(n), reply("200 OK", server.bodies[LogoPath(n)]));
    UseHost(QStringLiteral("logos.invalid"));
    const QByteArray address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1();
    testweb::Environment variable("http_proxy", address.constData());
    window->cmdRandomLogoRefresh->click();
    ASSERT_EQ(proxy.targets.size(), 22);
    EXPECT_EQ(proxy.targets[0], site + kList);
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(i)), server.bodies[proxy.targets[i + 1].mid(site.size())])
            << i;

    proxy.Serve(site + kList, reply("404 Not Found", "<html>" + QByteArray(20000, 'x') + "</html>"));
    proxy.targets.clear();
    SeedCache();
    window->cmdRandomLogoRefresh->click();  // no box (an unexpected one fails the test)
    EXPECT_EQ(proxy.targets.size(), 1);
    EXPECT_EQ(ReadFile(frmSMSVantor::RandomLogoFilePath(0)), old);
    EXPECT_FALSE(window->RandomLogoDownloadRunning());
}

TEST_F(RandomLogos, ClosingWaitsUntilTheDownloadHasEnded) {
    window->show();
    server.bodies[kList] = "Logos:2";
    server.onRequest = [this] {
        if (server.requests.size() == 4) {
            window->close();
            EXPECT_TRUE(window->isVisible());  // not while the download runs
        }
    };
    window->cmdRandomLogoRefresh->click();
    EXPECT_LT(server.requests.size(), 22);  // the download stopped early
    EXPECT_TRUE(window->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}
