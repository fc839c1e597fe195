#pragma once

#include "core/reaches_up.h"
