// Sits in the lowest layer and reaches up: the layer check must refuse it.
#pragma once

#include <string>

#include "app/anything.h"
#include "core/fine.h"
