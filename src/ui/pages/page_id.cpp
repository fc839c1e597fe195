#include "ui/pages/page_id.h"

#include <ostream>

namespace orvelle::ui::pages {

std::string_view page_name(PageId page) {
  switch (page) {
    case PageId::welcome: return "welcome";
    case PageId::install: return "install";
    case PageId::complete: return "complete";
    case PageId::uninstall: return "uninstall";
    case PageId::model_select: return "model_select";
    case PageId::provider_config: return "provider_config";
    case PageId::custom_provider: return "custom_provider";
    case PageId::update: return "update";
  }
  return "?";  // not reached: every page is named above
}

std::ostream& operator<<(std::ostream& out, PageId page) { return out << page_name(page); }

}  // namespace orvelle::ui::pages
