#include "core/utf.h"
#include "platform/child_launch.h"

namespace orvelle::platform {

std::string decode_child_output(std::string_view bytes, OutputEncoding encoding) {
  if (encoding == OutputEncoding::utf8 && core::is_valid_utf8(bytes)) return std::string(bytes);
  return decode_child_output(bytes);
}

}  // namespace orvelle::platform
