// Which page of the wizard: what Wizard::show_page takes and Wizard::current_page answers.
#pragma once

#include <iosfwd>
#include <string_view>

namespace orvelle::ui::pages {

// The wizard's pages.
enum class PageId { welcome, install, complete, uninstall, model_select, provider_config, custom_provider, update };
inline constexpr PageId PAGE_WELCOME = PageId::welcome;
inline constexpr PageId PAGE_INSTALL = PageId::install;
inline constexpr PageId PAGE_COMPLETE = PageId::complete;
inline constexpr PageId PAGE_UNINSTALL = PageId::uninstall;
inline constexpr PageId PAGE_MODEL_SELECT = PageId::model_select;
inline constexpr PageId PAGE_PROVIDER_CONFIG = PageId::provider_config;
inline constexpr PageId PAGE_CUSTOM_PROVIDER = PageId::custom_provider;
inline constexpr PageId PAGE_UPDATE = PageId::update;

// "welcome", "install", ...: the page in test reports and traces.
std::string_view page_name(PageId page);
std::ostream& operator<<(std::ostream& out, PageId page);

}  // namespace orvelle::ui::pages
