#pragma once
// Writing a file whole or not at all, also on a full disk.
//
// The bytes go to a temporary file in the target's folder (".<name>.writing-<pid>-<n>", hidden),
// which takes the target's name only once every write, the sync to the disk and the close have
// succeeded. Each of those calls is checked itself: nothing is taken on trust from a library that
// may report success after a flush failed (Qt 6.4's QSaveFile::commit() does so on a full disk).
// On any failure the temporary file is removed and whatever had the target's name stays as it was.
//
// While it is written the temporary file carries an exclusive advisory lock (flock). A temporary
// file that nobody holds was left by a process that ended before it could finish; the writer's
// next Open() for the same target removes those, and RemoveStaleTemporaryFiles() does so for a
// whole folder (at a program's start).
//
//   os::WholeFileWriter out(path);
//   if (!out.Open()) ...out.ErrorText()...
//   out.write(bytes);                 // a QIODevice: a QTextStream or any writer may use it
//   if (!out.Commit()) ...out.ErrorText()...   // false also when any write before failed
//
//   os::WholeFileWriter::Result r = os::WriteFileWhole(path, bytes);
#include <sys/types.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace os {

class WholeFileWriter final : public QIODevice {
public:
    enum class Existing {
        Replace,  // the complete file replaces what has the name
        Keep,     // never replaces anything: a name taken fails with Failure::Exists
    };
    enum class Failure {
        None,
        Folder,      // the target's folder is missing or cannot be written
        NotRegular,  // the target's name is taken by a folder, a pipe, a device or a socket
        Write,       // a write, the sync or the close failed (a full disk, an I/O error)
        Exists,      // Existing::Keep, and the name is taken
        Rename,      // the complete file could not take the target's name
    };
    struct Result {
        Failure failure = Failure::None;
        int error = 0;  // the system's error number, when the system gave one
        bool Ok() const { return failure == Failure::None; }
    };

    explicit WholeFileWriter(QString path, Existing existing = Existing::Replace);
    ~WholeFileWriter() override;  // an uncommitted temporary file is removed
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // The target's name; a symbolic link to a file is followed (the file it names is replaced).
    const QString& Path() const { return path_; }
    // Makes the temporary file. Its mode is that of the file it replaces, else mode (less the
    // process's umask).
    bool Open(mode_t mode = 0666);
    // The mode the file gets (not less the umask), in place of the one chosen at Open().
    void SetMode(mode_t mode);
    // Writes what is left in the buffer, syncs, closes, renames and syncs the folder: true only
    // when the target's name then leads to the complete file, also after a power cut. False when
    // anything before failed too; a failed sync of the folder (Failure::Write) comes after the
    // rename, so the name may then lead to the new file or, after a power cut, to the old one.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Cancel();

    Result Outcome() const { return result_; }
    // A short English description of the failure, with the system's reason.
    QString ErrorText() const;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool Fail(Failure failure, int error);
    bool Drain();
    void Discard();

    QString path_;
    Existing existing_;
    QString temp_;
    int fd_ = -1;
    mode_t mode_ = 0;
    bool modeChosen_ = false;
    QByteArray buffer_;
    Result result_;
};

// Writes bytes whole or not at all (see above).
WholeFileWriter::Result WriteFileWhole(const QString& path, QByteArrayView bytes,
                                       WholeFileWriter::Existing existing = WholeFileWriter::Existing::Replace,
                                       mode_t mode = 0666);

// A short English description of a writer's failure for the file at path.
QString WholeFileFailureDescription(const QString& path, const WholeFileWriter::Result& result);

// Removes the writer's temporary files in the folder that no running writer holds (their process
// ended before it could finish). Returns how many went.
int RemoveStaleTemporaryFiles(const QString& folder);

// True when the name is one of the writer's temporary files.
bool IsWholeFileTemporaryName(const QString& fileName);

}  // namespace os
