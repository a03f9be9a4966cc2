// Random logos of the logo tab: 21 logos drawn at random from the service's numbered logo set,
// downloaded over HTTP, cached as "0000.bmp" to "0020.bmp" in the program folder, one of them
// picked for sending.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>

#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/FileReading.h"
#include "foundation/FileWriting.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/UrlTransfer.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/Folders.h"
#include "os/WholeFile.h"
#include "vb/Conversion.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int kSlots = 21;
// What the logo list may be: its one line "Logos:" and a count, with room for a short page round
// it. A logo may be what one logo message carries (kMessagePayloadBytes).
constexpr qint64 kLogoListBytes = 8 * 1024;
constexpr int kTextReplyTooLong = 1160;
constexpr int kTextRefresh = 176;
constexpr int kTextCancelRefresh = 1170;

// The file name of logo number n of the service ("0001.bmp"; above 9999 its last four digits).
QString RemoteLogoName(int32_t n) {
    return QStringLiteral("%1.bmp").arg(n % 10000, 4, 10, QLatin1Char('0'));
}

// A logo cell shows its logo; without one it shows as an empty place, greyed, so that a fresh
// installation does not look like a row of unfinished white boxes.
void ShowLogoOrEmptyPlace(QLabel& cell) {
    const bool empty = cell.pixmap().isNull();
    cell.setBackgroundRole(empty ? QPalette::Midlight : QPalette::NoRole);
    cell.setAutoFillBackground(empty);
}

}  // namespace

QString frmSMSVantor::RandomLogoFilePath(int slot) {
    return QDir(os::ProgramFolder()).filePath(QStringLiteral("%1.bmp").arg(slot, 4, 10, QLatin1Char('0')));
}

int32_t frmSMSVantor::ParseRandomLogoCount(const QString& reply, bool& accepted) {
    // "Logos:" and the count; an error page or any other text is refused.
    accepted = false;
    const QString text = reply.toUpper();
    if (text.contains(QStringLiteral("OBJECT NOT FOUND"))) return 0;
    if (vb::Left(text, 5) != QLatin1String("LOGOS")) return 0;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return 0;
    const qsizetype next = text.indexOf(QLatin1Char(':'), colon + 1);
    const QString number = text.mid(colon + 1, next < 0 ? -1 : next - colon - 1);
    int32_t count = 0;
    try {
        count = vb::CLng(vb::Val(number));
    } catch (const std::exception&) {
        return 0;  // no whole number of logos
    }
    if (count < 0) return 0;
    accepted = true;
    return count;
}

bool frmSMSVantor::SaveRandomLogoFile(int slot, const QByteArray& bytes, os::WholeFileWriter::Result* written) {
    // Only a picture replaces the cached logo, and only once it is written whole: a full disk
    // leaves the earlier logo as it was. A logo larger than a logo message carries (in bytes or
    // in the pixels it declares) is refused: the cache would not read it back.
    if (slot < 0 || slot >= kSlots || bytes.size() > kMessagePicture.bytes ||
        DecodePicture(bytes, kMessagePicture.pixels).image.isNull())
        return false;
    const os::WholeFileWriter::Result result = os::WriteFileWhole(RandomLogoFilePath(slot), bytes);
    if (written != nullptr) *written = result;
    return result.Ok();
}

QByteArray frmSMSVantor::ExtractBitmapFromHttpReply(const QByteArray& reply, bool& accepted) {
    // The body is Content-Length bytes after the empty line that follows that header.
    accepted = false;
    const QByteArray upper = reply.toUpper();
    if (upper.contains("OBJECT NOT FOUND")) return {};
    const qsizetype header = upper.indexOf("CONTENT-LENGTH");
    if (header < 0) return {};
    qsizetype lineEnd = upper.indexOf("\r\n", header);
    if (lineEnd < 0) lineEnd = upper.size();
    const QByteArray line = reply.mid(header, lineEnd - header);
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) return {};
    int16_t length = 0;
    try {
        length = vb::CInt(vb::Val(line.mid(colon + 1)));
    } catch (const std::exception&) {
        return {};
    }
    const qsizetype bodyStart = upper.indexOf("\r\n\r\n", header);
    if (bodyStart < 0 || length < 0) return {};
    const QByteArray body = reply.mid(bodyStart + 4, length);
    accepted = body.startsWith("BM");
    return body;
}

bool frmSMSVantor::imgRandomLogo_Click(int slot) {
    if (slot < 0 || slot >= kSlots) return false;
    // A cached logo is read only up to what a logo message carries, in bytes and in pixels; past
    // that, or not a regular file, it is no logo and nothing changes.
    const QPixmap logo = ReadPictureFile(RandomLogoFilePath(slot), kMessagePicture).picture;
    if (logo.isNull()) return false;  // nothing changes
    imgSelectedRandomLogo->setPixmap(logo);
    ShowLogoOrEmptyPlace(*imgSelectedRandomLogo);
    state_.SelectedRandomLogoIndex = static_cast<int16_t>(slot);
    return true;
}

void frmSMSVantor::LoadRandomLogoImages() {
    for (int i = 0; i < kSlots; ++i) {
        const QPixmap logo = ReadPictureFile(RandomLogoFilePath(i), kMessagePicture).picture;
        if (!logo.isNull()) imgRandomLogo[i]->setPixmap(logo);
        ShowLogoOrEmptyPlace(*imgRandomLogo[i]);
    }
    imgRandomLogo_Click(0);
    state_.SelectedRandomLogoIndex = 0;
}

void frmSMSVantor::cmdRandomLogoRefresh_Click() {
    // While the download runs, the command is its Cancel: the request under way ends at once, and
    // the slots done so far keep their new logos.
    if (randomLogoBusy_) {
        randomLogoCancelled_ = true;
        Inet1->Cancel();
        return;
    }
    // The download is a run: a click while any other run is active does nothing.
    const std::optional<RunGuard::Hold> run = state_.Runs.TryBegin();
    if (!run) return;
    randomLogoBusy_ = true;
    randomLogoCancelled_ = false;
    // The run lock has greyed the command out with the rest of the tab: for this run it stays, as
    // the download's Cancel (the lock gives it back as it was when the run ends).
    cmdRandomLogoRefresh->setEnabled(true);
    cmdRandomLogoRefresh->setText(GetLanguageText(state_.Language, kTextCancelRefresh));
    // The whole download has a time of its own, shorter than its 22 requests' times together: a
    // host that answers each just within its time holds it (and every other run) no longer.
    const int requestTimeOut = Inet1->TimeOut();
    QElapsedTimer clock;
    clock.start();
    const auto ended = qScopeGuard([this, requestTimeOut] {
        Inet1->SetTimeOut(requestTimeOut);
        cmdRandomLogoRefresh->setText(GetLanguageText(state_.Language, kTextRefresh));
        randomLogoBusy_ = false;
    });
    // One request, within what is left of the download's time and read at most as far as its use
    // can take: a longer reply ends the download, and the user is told.
    const auto fetch = [&](const QString& address, qint64 bound) {
        const qint64 left = randomLogoRefreshTimeOutMs_ - clock.elapsed();
        if (left <= 0) throw vb::VbError(UrlTransfer::kRequestTimedOut, QStringLiteral("Request timed out"));
        Inet1->SetTimeOut(static_cast<int>(std::min<qint64>(requestTimeOut, left)));
        try {
            return Inet1->OpenURLBytes(address, bound);
        } catch (const vb::VbError& e) {
            if (e.Number() == UrlTransfer::kReplyTooLong)
                ShowErrorOccurred(state_,
                                  FillTextMarks(GetLanguageText(state_.Language, kTextReplyTooLong),
                                                {address, QString::number(bound)}),
                                  this);
            throw;
        }
    };
    try {
        EditionContext edition = Edition();
        const QString site = QStringLiteral("http://") + GetReleaseVersionText(edition, kPropertyWebHost);
        Inet1->SetUserAgent(GetReleaseVersionText(edition, kPropertyUserAgent));
        Inet1->Cancel();
        const QString list =
            vb::FromCp1252(fetch(site + GetReleaseVersionText(edition, kPropertyLogoListPath), kLogoListBytes));
        bool accepted = false;
        const int32_t count = ParseRandomLogoCount(list, accepted);
        if (accepted) {
            const QString folder = site + GetReleaseVersionText(edition, kPropertyLogoFolder);
            for (int i = 0; i < kSlots && !closeAfterRun_ && !randomLogoCancelled_; ++i) {
                Inet1->Cancel();
                // One of the logos 1 to count (1 when there are none); repeats are allowed.
                const double r = QRandomGenerator::global()->generateDouble();
                const int32_t n = vb::CLng(vb::Int(count * r)) + 1;
                const QByteArray logo = fetch(folder + RemoteLogoName(n), kMessagePayloadBytes);
                // A reply that is no picture ends the download; the slot keeps its logo. So does
                // a cache file that cannot be written (a full disk), and the user is told.
                os::WholeFileWriter::Result written;
                if (!SaveRandomLogoFile(i, logo, &written)) {
                    if (!written.Ok())
                        ShowErrorOccurred(state_, WholeFileFailureText(state_.Language, RandomLogoFilePath(i), written),
                                          this);
                    break;
                }
                const QPixmap picture = ReadPictureFile(RandomLogoFilePath(i), kMessagePicture).picture;
                if (picture.isNull()) break;
                imgRandomLogo[i]->setPixmap(picture);
                ShowLogoOrEmptyPlace(*imgRandomLogo[i]);
                if (i == 0) imgRandomLogo_Click(0);
            }
        }
    } catch (const std::exception&) {
        // No connection or no reply, the download's time is up, or Cancel: the slots done so far
        // keep their new logos.
    }
}

void frmSMSVantor::AddLogoTabToRunLock() {
    // The command of the random logos is locked by itself: greyed out during any other run,
    // given back by the download it starts (as its Cancel).
    QWidget* page = TabMain->widget(TabLogos);
    for (QWidget* control : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control != fraRandomLogos) runLock_.Add(control);
    for (QWidget* control : fraRandomLogos->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        runLock_.Add(control);
}

void frmSMSVantor::SetUpRandomLogos() {
    Inet1 = std::make_shared<UrlTransfer>();
    connect(cmdRandomLogoRefresh, &QPushButton::clicked, this, Handler([this] { cmdRandomLogoRefresh_Click(); }));
    // A click on a logo picks it, but not while a run is active (the job keeps its logo).
    auto* hook = new CompositionEventHook(this, [this](QObject* watched, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease && !RunActive()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* label = static_cast<QWidget*>(watched);
            if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
                for (int i = 0; i < kSlots; ++i)
                    if (imgRandomLogo[i] == watched) imgRandomLogo_Click(i);
            }
        }
        return false;
    });
    for (QLabel* logo : imgRandomLogo) {
        logo->installEventFilter(hook);
        ShowLogoOrEmptyPlace(*logo);
    }
    ShowLogoOrEmptyPlace(*imgSelectedRandomLogo);
}

}  // namespace client
