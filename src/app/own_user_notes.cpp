#include "app/own_user_notes.h"

#include "app/constants.h"

namespace orvelle::app {

void forget_own_user_note(platform::Registry& registry, const char* name) {
  using platform::RegistryHive;
  {
    auto key = registry.open_for_writing(RegistryHive::current_user, REG_OWN_USER_KEY);
    if (!key) return;
    (void)(*key)->delete_value(name);
    const auto value = (*key)->value_name(0);
    const auto subkey = (*key)->subkey_name(0);
    if (!value || value->has_value() || !subkey || subkey->has_value()) return;
  }
  (void)registry.delete_key(RegistryHive::current_user, REG_OWN_USER_KEY);
}

}  // namespace orvelle::app
