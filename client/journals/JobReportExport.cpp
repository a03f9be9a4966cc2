/*
 * Writes one job as a block of text to a device the caller has opened. ExportJobToFile sends the
 * heading, the values of the Jobs row and then the SendJournal rows through ReportWriter, with
 * ReportFieldText turning database fields into text. Output goes straight to the device as the
 * rows are read, so a failure midway leaves a partial block. Failed writes travel as an exception,
 * which spares each step its own check.
 */
#include "journals/JobReportExport.h"

#include <QIODevice>
#include <QStringList>
#include <exception>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/FailureReport.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "sending/JobValues.h"
#include "vb/Strings.h"

namespace client {
namespace {

// Header of the message table: texts, then "Memo1" and "Memo2".
constexpr int kTableHeaderTexts[] = {600, 601, 602, 603, 604, 605, 606, 611, 612, 607, 613, 608, 609, 610};
// Row values are written in this order, each under the header text at the same index of
// kTableHeaderTexts: sDeliveryStatus, for example, stands under text 611. A column added or moved
// here needs the same change there.
constexpr const char* kMessageColumns[] = {"sName",
                                           "sRecipient",
                                           "sTransactionReferenceNumber",
                                           "sMessage",
                                           "dDeferredDeliveryTime",
                                           "dSubmissionDate",
                                           "dNotificationDate",
                                           "sDeliveryStatus",
                                           "sDeliveryStatusText",
                                           "sReasonCode",
                                           "sReasonText",
                                           "dNotificationDateBuffered",
                                           "sReasonCodeBuffered",
                                           "sReasonTextBuffered"};

constexpr int kTextJobNotInDatabase = 1164;

// Thrown when the device refuses bytes.
struct WriteFailed : std::exception {};

// Holds a reference to the device without owning it, so the device must outlive the writer.
class ReportWriter {
public:
    explicit ReportWriter(QIODevice& device) : device_(device) {}
    // The line end is already CR LF; on Windows a device opened with QIODevice::Text would expand
    // the LF a second time.
    void Line(const QString& text) { Write(text + vb::kCrLf); }
    void Write(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        // The count is compared in UTF-8 bytes, not characters. A short write counts as failure
        // just like the -1 that QIODevice returns on an error.
        if (device_.write(bytes) != bytes.size()) throw WriteFailed();
    }

private:
    QIODevice& device_;
};

// A field as report text: nothing for Null, dates in the general date form, numbers in digits.
QString ReportFieldText(const db::Recordset& rs, const QString& name) {
    const QVariant value = rs.Value(name);
    if (value.isNull()) return QString();
    const int index = rs.FieldIndex(name);
    // The column's declared kind decides the form, because a date arrives as a number and would
    // otherwise be printed as one.
    switch (rs.FieldType(index)) {
        case db::FieldKind::Date:
            return FormatDisplayDate(value.toDouble());
        case db::FieldKind::Long:
            return QString::number(value.toLongLong());
        case db::FieldKind::Boolean:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return value.toString();
    }
}

}  // namespace

bool ExportJobToFile(const ClientState& state, SettingsStore& settings, int16_t language, QIODevice& file,
                     int32_t jobId, bool firstJob, double now, QString* why) {
    ReportWriter out(file);
    auto text = [language](int n) { return GetLanguageText(language, n); };
    // An empty value still gets its line, so the fixed lines of the block are present even when
    // the field is Null.
    auto valueLine = [&](const QString& title, const QString& value) {
        out.Line(title + QStringLiteral(": \t") + value);
    };
    try {
        // The caller passes true for one job per report; the later blocks open with a rule of 300
        // dashes instead of the title.
        if (firstJob) {
            const double created = now != 0 ? now : ToDateValue(QDateTime::currentDateTime());
            const QString title = text(551) + QStringLiteral(": ") + FormatDisplayDate(created);
            out.Line(title);
            // The underline has as many dashes as the title has characters, so it follows the
            // language and the date's length.
            out.Line(QString(title.size(), u'-'));
        } else {
            out.Line(QString(300, u'-'));
        }
        out.Line(QString());

        {
            db::Recordset job(state.CurrentDatabase, QStringLiteral("select * from Jobs where lID = ?"), {jobId});
            // The heading or the dashed rule is already written by now, so a job number without a
            // row still leaves those lines in the file.
            if (job.Eof()) {
                if (why != nullptr) *why = text(kTextJobNotInDatabase);
                return false;
            }
            out.Line(QStringLiteral("Job ID: \t ") + ReportFieldText(job, QStringLiteral("lID")));
            for (int n = 1; n <= 6; ++n) {
                // Captions go out as the settings give them; the grid's titles for the same fields
                // also pass through CleanJobLogTitle.
                valueLine(GetJobRemarksFieldCaption(settings, language, n),
                          ReportFieldText(job, SettingKey(keys::JobRemarksField, n)));
            }
            valueLine(text(581), ReportFieldText(job, QStringLiteral("JobRemarksMemo")));
            out.Line(QString());
            valueLine(text(568), ReportFieldText(job, QStringLiteral("FJobDate")));
            valueLine(text(569), ReportFieldText(job, QStringLiteral("FNumberOfRecipients")));
            valueLine(text(576), ReportFieldText(job, QStringLiteral("FNumberOfMessages")));
            valueLine(text(570), ReportFieldText(job, QStringLiteral("FSMSType")));
            valueLine(text(571), ReportFieldText(job, QStringLiteral("FSendingType")));
            const QString waitingTime = ReportFieldText(job, QStringLiteral("FWaitingTime"));
            const QString startingDate = ReportFieldText(job, QStringLiteral("FStartingDate"));
            // A job with a waiting time shows start, end and waiting time. Without one, a starting
            // date alone appears under text 604, the same text that heads the
            // dDeferredDeliveryTime column below, and with neither no line is written.
            if (!waitingTime.isEmpty()) {
                valueLine(text(573), startingDate);
                valueLine(text(574), ReportFieldText(job, QStringLiteral("FEndingDate")));
                valueLine(text(575), waitingTime);
            } else if (!startingDate.isEmpty()) {
                valueLine(text(604), startingDate);
            }
        }
        out.Line(QString());
        out.Line(QStringLiteral("Details"));
        out.Line(QStringLiteral("-------"));
        out.Line(QString());

        QStringList header;
        for (const int n : kTableHeaderTexts) header << text(n);
        header << QStringLiteral("Memo1") << QStringLiteral("Memo2");
        out.Line(header.join(u'\t'));

        // Messages with equal submission dates fall back to lID, which keeps their order the same
        // from one export to the next. A job without messages ends after the header line.
        db::Recordset messages(
            state.CurrentDatabase,
            QStringLiteral("select * from SendJournal where lJobID = ? order by dSubmissionDate, lID"), {jobId});
        for (; !messages.Eof(); messages.MoveNext()) {
            QStringList values;
            for (const char* column : kMessageColumns) values << ReportFieldText(messages, QString::fromLatin1(column));
            QString line = values.join(u'\t');
            // A message text can contain line breaks; each CR LF becomes a space so that it does
            // not split the table row. This must happen before Line adds the row's own ending.
            line.replace(vb::kCrLf, QStringLiteral(" "));
            out.Line(line);
        }
        return true;
    } catch (const WriteFailed&) {
        // This handler has to precede the general one, since WriteFailed is itself a
        // std::exception and would otherwise put a text into why. Here why keeps what the caller
        // had in it.
        return false;
    } catch (const std::exception& e) {
        if (why != nullptr) *why = FailureDescription(e);
        return false;
    }
}

}  // namespace client
