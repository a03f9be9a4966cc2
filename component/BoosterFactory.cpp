/*
 * Creates Booster objects by program ID, through a creator function that can be installed in place
 * of plain construction.
 */
#include "telvio112/BoosterFactory.h"

#include <mutex>

#include "vb/Strings.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

std::mutex creatorMutex;
BoosterCreator& Creator() {
    static BoosterCreator creator;
    return creator;
}

}  // namespace

std::shared_ptr<Booster> CreateBooster(const QString& progId) {
    if (!vb::EqualsIgnoreCaseAscii(progId, QString::fromLatin1(kBoosterProgId))) {
        throw vb::VbError(kCannotCreateObjectError, QStringLiteral("Can't create object"));
    }
    // Copied under the lock but called outside it, so a creator that calls SetBoosterCreator does
    // not deadlock.
    BoosterCreator creator;
    {
        std::lock_guard lock(creatorMutex);
        creator = Creator();
    }
    if (creator) return creator();
    return std::make_shared<Booster>();
}

// Returns the replaced creator so that the caller can restore it; an empty one brings back plain
// construction.
BoosterCreator SetBoosterCreator(BoosterCreator creator) {
    std::lock_guard lock(creatorMutex);
    BoosterCreator previous = std::move(Creator());
    Creator() = std::move(creator);
    return previous;
}

}  // namespace telvio112
