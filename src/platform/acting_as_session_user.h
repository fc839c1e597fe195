// Our own writes into the session user's profile (their settings files, the menu's icon) are
// made with their rights, not ours: the profile is theirs to change, and a link they put in it
// would otherwise lead an administrator's write anywhere on the machine. With their rights the
// write goes only where they could have written themselves.
#pragma once

namespace orvelle::platform {

// While it lives, the calling thread has the rights of the desktop shell's user when the
// session user (session_user.h) is another account than ours; otherwise (our own account, and
// on Linux) it changes nothing. Throws FileSystemError when their rights cannot be taken: the
// write is then not made at all.
class ActingAsSessionUser {
 public:
  ActingAsSessionUser();
  ~ActingAsSessionUser();
  ActingAsSessionUser(const ActingAsSessionUser&) = delete;
  ActingAsSessionUser& operator=(const ActingAsSessionUser&) = delete;

  // Whether the thread has the user's rights now.
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace orvelle::platform
