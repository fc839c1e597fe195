#include "platform/acting_as_session_user.h"

namespace orvelle::platform {

// One account here: our own rights are the user's.
ActingAsSessionUser::ActingAsSessionUser() = default;
ActingAsSessionUser::~ActingAsSessionUser() = default;

}  // namespace orvelle::platform
