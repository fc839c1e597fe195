#include "kit/dev_keys.h"

#include "kit/temp_dir.h"

namespace orvelle::test_kit {

app::SealingKeys development_sealing_keys() {
  return app::load_private_key_file(test_binary_dir() / "test-fixtures" / "dev_keys" / "private.json");
}

}  // namespace orvelle::test_kit
