#include "app/update/zip_file_io.h"

#include <cstdio>

#include "core/path_text.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

FILE* as_file(voidpf stream) { return static_cast<FILE*>(stream); }

voidpf ZCALLBACK open_file(voidpf, const void* filename, int mode) {
  if (filename == nullptr) return nullptr;
  const char* fopen_mode = nullptr;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    fopen_mode = "rb";
  } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
    fopen_mode = "r+b";
  } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
    fopen_mode = "wb";
  }
  if (fopen_mode == nullptr) return nullptr;
  return platform::open_file(core::utf8_to_path(static_cast<const char*>(filename)), fopen_mode);
}

uLong ZCALLBACK read_file(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(std::fread(buf, 1, size, as_file(stream)));
}

uLong ZCALLBACK write_file(voidpf, voidpf stream, const void* buf, uLong size) {
  return static_cast<uLong>(std::fwrite(buf, 1, size, as_file(stream)));
}

ZPOS64_T ZCALLBACK tell_file(voidpf, voidpf stream) { return static_cast<ZPOS64_T>(ftello64(as_file(stream))); }

long ZCALLBACK seek_file(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int whence = SEEK_SET;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    default: return -1;
  }
  return fseeko64(as_file(stream), static_cast<off64_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK close_file(voidpf, voidpf stream) { return std::fclose(as_file(stream)); }

int ZCALLBACK error_file(voidpf, voidpf stream) { return std::ferror(as_file(stream)); }

}  // namespace

zlib_filefunc64_def utf8_path_zip_file_functions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = open_file;
  functions.zread_file = read_file;
  functions.zwrite_file = write_file;
  functions.ztell64_file = tell_file;
  functions.zseek64_file = seek_file;
  functions.zclose_file = close_file;
  functions.zerror_file = error_file;
  functions.opaque = nullptr;
  return functions;
}

std::string zip_path_argument(const core::FilePath& path) { return core::path_to_utf8(path); }

}  // namespace orvelle::app
