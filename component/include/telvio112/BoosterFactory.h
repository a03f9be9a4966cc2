#pragma once
// Creating the component's objects by programmatic identifier, in place of COM object creation.
// Hosts create every Booster through CreateBooster so that tests can swap what is created.
#include <QString>
#include <functional>
#include <memory>

#include "telvio112/Booster.h"
#include "telvio112/ErrorNumbers.h"

namespace telvio112 {

// The programmatic identifier of the Booster class.
inline constexpr const char* kBoosterProgId = "TELVIO112.Booster";

using BoosterCreator = std::function<std::shared_ptr<Booster>()>;

// A new object of the class the identifier names (compared without regard to ASCII case).
// Throws vb::VbError kCannotCreateObjectError (429) for an unknown identifier.
std::shared_ptr<Booster> CreateBooster(const QString& progId = QString::fromLatin1(kBoosterProgId));

// Replaces what CreateBooster creates (for tests); an empty creator restores the real class.
// Returns the creator that was in place.
BoosterCreator SetBoosterCreator(BoosterCreator creator);

}  // namespace telvio112
