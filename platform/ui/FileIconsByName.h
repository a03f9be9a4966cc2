#pragma once
// Icons and type texts of the file dialog's entries, told from their names alone.
//
// Qt's own provider asks the MIME database, which opens and reads a file whose name does not
// settle its type (a "*.db" file among them). Closing that descriptor drops every lock that
// SQLite holds on the file in this process (POSIX record locks belong to the process), so a file
// dialog shown on the folder of the open database would leave the database unguarded against
// other programs. This provider never opens a file: its type comes from the name's extension.
// The kinds of file the program knows itself (a "*.ott" ringtone, which the desktop's database
// takes for a document template) are named with the program's own texts.
#include <QAbstractFileIconProvider>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <vector>

#include "ui/PromptService.h"

namespace ui {

class FileIconsByName : public QAbstractFileIconProvider {
public:
    // The program's kinds, the first that matches a name naming its type.
    explicit FileIconsByName(const std::vector<FileKind>& kinds = {});

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    // The type the name gives; invalid when the name settles none.
    QMimeType TypeOfName(const QFileInfo& info) const;

    struct Kind {
        std::vector<QRegularExpression> patterns;
        QString name;
    };
    std::vector<Kind> kinds_;
    QMimeDatabase mimeTypes_;
    QFileIconProvider standardIcons_;  // only its icons by kind, which read no file
};

}  // namespace ui
