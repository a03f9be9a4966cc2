/*
 * Maps a run-time error number to its English text, which Raise puts into the VbError it throws.
 */
#include "vb/VbError.h"

namespace vb {

QString ErrorText(int number) {
    switch (number) {
    case err::InvalidProcedureCall: return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow: return QStringLiteral("Overflow");
    case err::OutOfMemory: return QStringLiteral("Out of memory");
    case err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::PathFileAccessError: return QStringLiteral("Path/File access error");
    case err::PathNotFound: return QStringLiteral("Path not found");
    // Numbers that err does not list, 0 included, end here, so the text is not empty whatever
    // number is passed.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

}  // namespace vb
