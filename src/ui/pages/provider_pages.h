// The pages of the model configuration step in one include: the provider selection and the two
// key pages that follow it.
#pragma once

#include "ui/pages/model_select_page.h"
#include "ui/pages/provider_key_pages.h"
