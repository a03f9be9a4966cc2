#include "ui/FileIconsByName.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace ui {

namespace {

// Qt's own texts (and their translations) for what is not told by a type of its own.
QString QtText(const char* text) {
    return QGuiApplication::translate("QAbstractFileIconProvider", text);
}

}  // namespace

FileIconsByName::FileIconsByName(const std::vector<FileKind>& kinds) {
    for (const FileKind& kind : kinds) {
        Kind compiled{{}, kind.name};
        for (const QString& pattern : kind.patterns) {
            compiled.patterns.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                                           QRegularExpression::CaseInsensitiveOption);
        }
        kinds_.push_back(std::move(compiled));
    }
}

QMimeType FileIconsByName::TypeOfName(const QFileInfo& info) const {
    // The candidates of the name's globs only: no look at the file itself.
    const QList<QMimeType> candidates = mimeTypes_.mimeTypesForFileName(info.fileName());
    return candidates.isEmpty() ? QMimeType() : candidates.front();
}

QIcon FileIconsByName::icon(IconType type) const {
    return standardIcons_.icon(type);
}

QIcon FileIconsByName::icon(const QFileInfo& info) const {
    if (info.isRoot()) return icon(Drive);
    if (info.isDir()) return icon(Folder);
    const QMimeType mime = TypeOfName(info);
    if (mime.isValid()) {
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull()) themed = QIcon::fromTheme(mime.genericIconName());
        if (!themed.isNull()) return themed;
    }
    return icon(File);
}

QString FileIconsByName::type(const QFileInfo& info) const {
    if (info.isRoot()) return QtText("Drive");
    if (info.isDir()) return QtText("Folder");
    const QString name = info.fileName();
    for (const Kind& kind : kinds_) {
        for (const QRegularExpression& pattern : kind.patterns) {
            if (pattern.match(name).hasMatch()) return kind.name;
        }
    }
    if (const QMimeType mime = TypeOfName(info); mime.isValid()) {
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    const QString suffix = info.suffix();
    //: %1 is a file name suffix, for example txt
    return suffix.isEmpty() ? QtText("File") : QtText("%1 File").arg(suffix);
}

}  // namespace ui
