// orvelle: the installer's operations from a command prompt, for scripted set-ups and for
// people who prefer a console to the wizard.
#include "app/deploy/user_setup_registration.h"
#include "app/node_git/node_git_steps.h"
#include "app/startup/startup.h"
#include "console/console_commands.h"
#include "platform/library_search.h"
#include "platform/own_arguments.h"
#include "platform/standard_streams.h"

int main() {
  orvelle::platform::load_libraries_from_system_folder_only();
  orvelle::platform::use_utf8_console_output();
  // A deployment tool runs us as the system account: each user's part waits for their sign-in.
  if (!orvelle::app::adopt_session_user()) orvelle::app::defer_per_user_work(true);
#ifdef ORVELLE_TESTING_HOOKS
  orvelle::app::trust_test_installers_when_asked();
#endif
  orvelle::console::ConsoleIo io;
  io.out = [](std::string_view text) { orvelle::platform::write_standard_output(text); };
  io.err = [](std::string_view text) { orvelle::platform::write_standard_error(text); };
  io.interactive = orvelle::platform::standard_output_is_terminal();
  io.read_secret_line = [](std::string_view prompt) {
    return orvelle::platform::read_standard_input_secret_line(prompt);
  };
  return orvelle::console::run_console(orvelle::platform::own_arguments(), io);
}
