#pragma once

#include "API/Message/ObjectMessages.pb.h"

namespace Rivaze {

// Kinds 1 and 2 are changes the instrument made itself; every other kind is
// the user's own action.
inline RiraDarazireZirarir::ObjectChangeType ChangeTypeForKind(int changeKind) {
  return (changeKind == 1 || changeKind == 2) ? RiraDarazireZirarir::OBJECT_CHANGED_INTERNALLY
                                              : RiraDarazireZirarir::OBJECT_CHANGED_BY_USER_ACTION;
}

}  // namespace Rivaze
