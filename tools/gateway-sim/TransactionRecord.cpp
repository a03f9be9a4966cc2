/*
 * Gives each login verdict the fixed word that the log line prints after "login"; the texts are
 * string literals, so callers never free them.
 */
#include "TransactionRecord.h"

namespace gatewaysim {

const char* LoginVerdictName(LoginVerdict verdict) {
    switch (verdict) {
        case LoginVerdict::None:
            return "none";
        case LoginVerdict::Accepted:
            return "accepted";
        case LoginVerdict::UnknownUser:
            return "unknown-user";
        case LoginVerdict::WrongResponse:
            return "wrong-response";
        case LoginVerdict::Barred:
            return "barred";
        case LoginVerdict::BadFrame:
            return "bad-frame";
        case LoginVerdict::Chosen:
            return "chosen-reply";
    }
    // Reached only by a value that is no enumerator; without a default label, compilers can warn
    // when a new verdict has no case.
    return "?";
}

}  // namespace gatewaysim
