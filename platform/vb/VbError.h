#pragma once
// The run-time error of the original runtime: a number and its text. Thrown where the original
// raised an error to its caller ("run-time error 9", a failed call into the component).
#include <QString>
#include <stdexcept>

namespace vb {

class VbError : public std::runtime_error {
public:
    VbError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number), description_(description) {}

    int Number() const noexcept { return number_; }
    const QString& Description() const noexcept { return description_; }

private:
    int number_;
    QString description_;
};

// The runtime's standard error numbers used across the system.
namespace err {
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace err

// Standard texts of those numbers.
QString ErrorText(int number);

[[noreturn]] inline void Raise(int number) { throw VbError(number, ErrorText(number)); }

}  // namespace vb
