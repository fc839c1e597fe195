/* The release check's control: a program that imports dwmapi.dll directly, the way the wizard
 * once did. Its planted copy must be loaded, or the check could not tell a safe program from a
 * Wine that never looks beside the program. */
#include <windows.h>
#include <dwmapi.h>

int main(void) {
  BOOL enabled = FALSE;
  DwmIsCompositionEnabled(&enabled);
  return 0;
}
