// Every file the program writes whole, on a nearly full file system: each writer reports the
// failure, leaves the file under its real name as it was (or absent), never shorter, and no
// temporary file behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <ostream>

#include "../files/SmallFileSystem.h"
#include "DbFixtures.h"
#include "ProgramFolderSetup.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmJoblog.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

// Readable messages for names and lists of names.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
// gtest finds PrintTo through the namespace of the argument's type, so both overloads stand in the
// global namespace with Qt's classes; in the anonymous namespace below they would not be found.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

using testfs::Put;

// The file's bytes; a null array when there is none.
QByteArray Content(const QString& path) {
    // QByteArray's == takes null and empty for equal, so comparing contents alone would miss an
    // empty file left behind; the folder listing catches that.
    return QFile::exists(path) ? testfs::Content(path) : QByteArray();
}

// Encoded in memory, so a picture can still be made once the disk is full.
QByteArray Bitmap(int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// The number at each line's end makes a cut or mixed file differ from a whole one. 300 lines of
// the earlier report are 300 * (24 + 2) + 790 digits = 8590 bytes, more than the 4096 left free;
// 200 hosts lines are 200 * (10 + 2) + 490 = 2890 bytes.
QByteArray Lines(int count, const QByteArray& line) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += line + QByteArray::number(i) + "\r\n";
    return bytes;
}

}  // namespace

// gtest skips tests whose names begin with DISABLED_ in an ordinary run, so the body below is
// named here in full to be run.
TEST(WritersOnAFullDisk, EachSaysSoAndLeavesTheEarlierFileWhole) {
    testfs::RunAlone(QStringLiteral("WritersOnAFullDisk.DISABLED_Inside"), 1024 * 1024);
}

TEST(WritersOnAFullDisk, DISABLED_Inside) {
    const QString small = testfs::Folder();
    ASSERT_FALSE(small.isEmpty());
    // QApplication keeps references to argc and argv, so they are static and outlive this block.
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "writers";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    // The database, the installation's files and a dropped file lie on a disk with room; the
    // program folder and the reports on the full one.
    QTemporaryDir roomy;
    const QString database = roomy.filePath("SMSVantor.db");
    dbtest::CreateSchemaDatabase(database);
    const QString shipped = roomy.filePath("share");
    ASSERT_TRUE(QDir().mkpath(shipped));
    for (int i = 1; i <= 2; ++i) Put(QString("%1/smshosts0%2.txt").arg(shipped).arg(i), Lines(200, "127.0.0.1:"));
    const QString program = small + "/SMSVantor";
    const QString reports = small + "/reports";
    ASSERT_TRUE(QDir().mkpath(program + "/Images") && QDir().mkpath(reports));
    ::setenv("SMSVANTOR_HOME", qPrintable(program), 1);
    ::setenv("TELVIO112_HOME", qPrintable(roomy.filePath("component")), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(roomy.filePath("config")), 1);
    {
        // The block closes this connection before the main window opens the same database.
        db::Database d = db::Database::Open(database);
        d.Execute("insert into Jobs (JobRemarksField01) values ('campaign')");
        // Read before the journal rows go in, as their inserts would change the last key.
        const qint64 job = d.LastInsertKey();
        // Names, numbers and messages come to 1190 + 1500 + 3490 = 6180 characters, more than the
        // 4096 bytes that the report cases leave free.
        for (int i = 0; i < 100; ++i)
            d.Execute("insert into SendJournal (lJobID, sName, sRecipient, sMessage) values (?, ?, ?, ?)",
                      {job, QString("Recipient %1").arg(i), QString("004917012345%1").arg(i, 3, 10, QChar('0')),
                       QString("A message of some length, number %1").arg(i)});
    }

    // A complaint of the script becomes a non-fatal failure, so the remaining writers are still
    // tried.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    ClientState state;
    std::unique_ptr<frmSMSVantor> window = LoadMainWindow(state, database);
    ASSERT_TRUE(window);
    frmJoblog log(state, *window);
    // Row and RowSel are the two ends of the selection; both on row 1 select just the one job.
    log.grdJobLog->SetRow(1);
    log.grdJobLog->SetRowSel(1);
    const QString exported = GetLanguageText(1, 549) + "\r\n";
    // The path filled into text 1103, then the system's own words for a full disk (ENOSPC).
    const auto notWhole = [](const QString& path) {
        return FillTextMarks(GetLanguageText(1, 1103), {path}) + "\r\nNo space left on device";
    };

    const QString report = reports + "/report.txt";
    const QString newReport = reports + "/new report.txt";
    const QString logo = frmSMSVantor::RandomLogoFilePath(3);
    const QString record = program + "/.shipped-hosts";
    const QString dropped = roomy.filePath("dropped.bmp");
    Put(dropped, Bitmap(60, 40));
    struct Writer {
        const char* name;
        QString path;                        // the file written
        QByteArray earlier;                  // what it holds before (null: there is none)
        qint64 left;                         // bytes left free
        std::function<void()> write;         // writes, expecting the failure to be told
        std::function<void()> prepare = {};  // before the disk is filled
    };
    // The lambdas hold references to the locals above, so the table must not outlive this scope.
    // With 4096 bytes left a report can be begun but not finished; with 0 there is no room from
    // the first byte.
    const Writer writers[] = {
        {"the job report over an earlier one", report, Lines(300, "an earlier report, line "), 4096,
         [&] {
             // The prompts are scripted in the order they come: the file name, the question about
             // the existing file, then the failure. A new report has no question in between.
             prompts.ExpectSaveFile(report);
             prompts.ExpectMessageBox({.textContains = "already exists"}, ui::MsgBoxResult::OK);
             prompts.ExpectMessageBox({.textContains = exported + notWhole(report), .icon = ui::MsgBoxIcon::Critical});
             log.ExportJobs();
         }},
        {"a new job report", newReport, QByteArray(), 4096,
         [&] {
             prompts.ExpectSaveFile(newReport);
             prompts.ExpectMessageBox({.textContains = exported + notWhole(newReport)});
             log.ExportJobs();
         }},
        {"a logo of the cache", logo, Bitmap(16, 8), 0,
         [&] { EXPECT_FALSE(frmSMSVantor::SaveRandomLogoFile(3, Bitmap(72, 28))); }},
        {"the copy of a dropped picture", program + "/Images/none", QByteArray(), 0,
         [&] {
             // The path "none" only tells the loop which folder to watch: no such file exists
             // before or after. The logo field must stay empty, or it would name a copy that was
             // not made.
             window->optSMSType[1]->setChecked(true);
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(dropped)});
             prompts.ExpectMessageBox({.textContains = " could not be written whole."});
             window->DropFilesOnTabMain(&data);
             EXPECT_TRUE(window->txtPathLogo->text().isEmpty());
         }},
        {"the hosts files a folder made before lacks", program + "/smshosts01.txt", QByteArray(), 0,
         [&] {
             // A failed copy does not stop the start here, with a database named and the folder
             // already there; the call at the end of the test, with neither, returns false.
             QString error;
             EXPECT_TRUE(PrepareProgramFolder(database, shipped, error));  // tried again at the next start
             EXPECT_FALSE(QFile::exists(program + "/smshosts02.txt"));
         }},
        {"the record of the shipped hosts files", record, "an earlier build's identity\n", 0,
         [&] {
             QString error;
             EXPECT_TRUE(PrepareProgramFolder(database, shipped, error));
         },
         [&] {
             // The hosts files are there: only the record is written.
             for (int i = 1; i <= 2; ++i) {
                 const QString name = QString("/smshosts0%1.txt").arg(i);
                 ASSERT_TRUE(QFile::copy(shipped + name, program + name));
             }
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // Gives back the room taken for the last case, so that the earlier file and the
        // preparation can be written.
        QFile::remove(small + "/.filler");
        QFile::remove(w.path);
        // isNull, not isEmpty: null means that no file is there at the beginning.
        if (!w.earlier.isNull()) Put(w.path, w.earlier);
        if (w.prepare) w.prepare();
        const QString folder = QFileInfo(w.path).absolutePath();
        // Taken after the preparation, so that its files count as expected, and before the write,
        // so that anything new shows.
        const QStringList before = testfs::Entries(folder);
        testfs::FillLeaving(small, w.left);
        w.write();
        // Checked within the loop, so that a prompt left over is reported under its own writer and
        // cannot answer the next one.
        prompts.VerifyAllShown();
        EXPECT_EQ(Content(w.path), w.earlier);
        EXPECT_EQ(testfs::Entries(folder), before) << "a temporary file stayed behind";
    }

    // The first start on a full disk: no hosts file, whole or cut, and nothing of the start's own.
    QFile::remove(small + "/.filler");
    const QString first = small + "/first";
    ::setenv("SMSVANTOR_HOME", qPrintable(first), 1);
    testfs::FillLeaving(small, 0);
    QString error;
    EXPECT_FALSE(PrepareProgramFolder(QString(), shipped, error));
    EXPECT_TRUE(error.contains("Cannot copy the hosts file")) << error.toStdString();
    // Only the Images folder may be left: a cut hosts file would be listed here.
    EXPECT_EQ(testfs::Entries(first), QStringList{"Images"});
    ::unsetenv("SMSVANTOR_HOME");
}
