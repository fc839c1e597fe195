// Every failure the program names for itself is a core::Error, so a caller can catch ours apart
// from the library's and still catch everything as a std::exception. Checked as this file compiles.
#include <type_traits>

#include "app/download/downloader.h"
#include "app/download/endpoints.h"
#include "app/node_git/releases.h"
#include "app/remote/crypto.h"
#include "app/settings/config_manager.h"
#include "app/shell/context_menu.h"
#include "app/update/updater.h"
#include "console/console_options.h"
#include "core/error.h"
#include "platform/atomic_file.h"
#include "platform/authenticode.h"
#include "platform/file_move.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "ui/test_driver/screenshot_bmp.h"
#include "ui/test_driver/ui_script.h"

namespace orvelle {
namespace {

template <typename... Errors>
constexpr bool all_ours = (std::is_base_of_v<core::Error, Errors> && ...);

static_assert(all_ours<app::DownloadError, app::EndpointsError, app::ReleaseError, app::KeyFileError,
                       app::SettingsError, app::ContextMenuError, app::UpdateError>);
static_assert(all_ours<platform::FileReplaceError, platform::FileLockError, platform::FileMoveError,
                       platform::FileSystemError, platform::HttpError, platform::ProcessStartError>);
static_assert(all_ours<console::UsageError, ui::BmpFormatError, ui::ScriptSyntaxError>);

}  // namespace
}  // namespace orvelle
