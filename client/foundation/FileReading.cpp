#include "foundation/FileReading.h"

#include "foundation/LanguageTexts.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int kTextNotRegularFile = 1100;
constexpr int kTextFileTooLarge = 1101;

}  // namespace

bool IsFileReadRefused(os::FileReadFailure failure) {
    return failure == os::FileReadFailure::Folder || failure == os::FileReadFailure::NotRegular ||
           failure == os::FileReadFailure::TooLarge;
}

QString FileReadRefusedText(int language, const QString& path, os::FileReadFailure failure, qint64 bound) {
    switch (failure) {
        case os::FileReadFailure::Folder:
        case os::FileReadFailure::NotRegular:
            return FillTextMarks(GetLanguageText(language, kTextNotRegularFile), {path});
        case os::FileReadFailure::TooLarge:
            return FillTextMarks(GetLanguageText(language, kTextFileTooLarge), {path, QString::number(bound)});
        default:
            return {};
    }
}

void RaiseIfFileReadRefused(int language, const QString& path, os::FileReadFailure failure, qint64 bound) {
    if (!IsFileReadRefused(failure)) return;
    throw vb::VbError(vb::err::PathFileAccessError, FileReadRefusedText(language, path, failure, bound));
}

QPixmap ReadPictureFile(const QString& path, qint64 bound, os::FileReadFailure* failure) {
    const os::FileRead read = os::ReadRegularFile(path, bound);
    if (failure != nullptr) *failure = read.failure;
    QPixmap picture;
    if (read.Ok()) picture.loadFromData(read.bytes);
    return picture;
}

}  // namespace client
