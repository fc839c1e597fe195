#include "kit/zip_builder.h"

#include <stdexcept>

#include <minizip/zip.h>

#include "app/update/zip_file_io.h"
#include "core/path_text.h"
#include "kit/temp_dir.h"

namespace orvelle::test_kit {

void write_zip(const core::FilePath& file, const std::vector<ZipMember>& members) {
  zlib_filefunc64_def functions = app::utf8_path_zip_file_functions();
  const std::string argument = app::zip_path_argument(file);
  zipFile zip = zipOpen2_64(argument.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) throw std::runtime_error("cannot create " + core::path_to_utf8(file));
  bool ok = true;
  for (const ZipMember& member : members) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, member.bytes.data(), static_cast<unsigned>(member.bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (!ok) throw std::runtime_error("cannot write " + core::path_to_utf8(file));
}

std::string zip_bytes(const std::vector<ZipMember>& members) {
  TempDir dir("zip");
  const std::filesystem::path file = dir / "archive.zip";
  write_zip(file, members);
  return read_file(file);
}

}  // namespace orvelle::test_kit
