// The repository's development keys (tests/fixtures/dev_keys), which seal documents that the
// development key file keys/public.json opens. Public, so they prove nothing outside tests.
#pragma once

#include "app/remote/sealing.h"

namespace orvelle::test_kit {

app::SealingKeys development_sealing_keys();

}  // namespace orvelle::test_kit
