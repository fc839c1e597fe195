# Third-party libraries. Natively they come from Debian's -dev packages; for the MinGW
# build, OpenSSL and minizip come from the prefix made by scripts/install-deps.sh and the
# header-only JSON library is taken from Debian's copy through a staging include folder.

set(ORVELLE_STAGED_INCLUDE "${CMAKE_BINARY_DIR}/staged-include")

# Makes one header or header folder from /usr/include visible to the cross compiler without
# exposing the rest of the host's headers.
function(orvelle_stage_header name)
  file(MAKE_DIRECTORY "${ORVELLE_STAGED_INCLUDE}")
  if(NOT EXISTS "${ORVELLE_STAGED_INCLUDE}/${name}")
    file(CREATE_LINK "/usr/include/${name}" "${ORVELLE_STAGED_INCLUDE}/${name}" SYMBOLIC)
  endif()
endfunction()

add_library(orvelle_json INTERFACE)
if(WIN32)
  orvelle_stage_header(nlohmann)
  target_include_directories(orvelle_json SYSTEM INTERFACE "${ORVELLE_STAGED_INCLUDE}")

  set(OPENSSL_USE_STATIC_LIBS TRUE)
  set(OPENSSL_ROOT_DIR "${ORVELLE_MINGW_PREFIX}")
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  # Set rather than added to: FindOpenSSL names ws2_32's regular import library, which would
  # win over the delay-loaded one. crypt32 and bcrypt are not KnownDLLs, so they too load on
  # first use, from System32 only.
  orvelle_delay_import_library(ORVELLE_WS2_32_DELAY ws2_32)
  orvelle_delay_import_library(ORVELLE_CRYPT32_DELAY crypt32)
  orvelle_delay_import_library(ORVELLE_BCRYPT_DELAY bcrypt)
  set_target_properties(OpenSSL::Crypto PROPERTIES
    INTERFACE_LINK_LIBRARIES "${ORVELLE_WS2_32_DELAY};${ORVELLE_CRYPT32_DELAY};${ORVELLE_BCRYPT_DELAY};delayimp")

  # The static archives by name: the import library libz.dll.a would make the program need
  # zlib1.dll beside it.
  find_library(ORVELLE_MINIZIP_LIB NAMES libminizip.a minizip REQUIRED)
  find_library(ORVELLE_ZLIB_LIB NAMES libz.a z REQUIRED)
  add_library(orvelle_zlib INTERFACE)
  target_include_directories(orvelle_zlib INTERFACE "${ORVELLE_MINGW_PREFIX}/include")
  target_link_libraries(orvelle_zlib INTERFACE ${ORVELLE_ZLIB_LIB})
  add_library(orvelle_minizip INTERFACE)
  target_link_libraries(orvelle_minizip INTERFACE ${ORVELLE_MINIZIP_LIB} orvelle_zlib)
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(orvelle_json INTERFACE nlohmann_json::nlohmann_json)
  find_package(Threads REQUIRED)

  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  find_package(CURL REQUIRED)

  find_package(PkgConfig REQUIRED)
  find_package(ZLIB REQUIRED)
  add_library(orvelle_zlib INTERFACE)
  target_link_libraries(orvelle_zlib INTERFACE ZLIB::ZLIB)
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_library(orvelle_minizip INTERFACE)
  target_link_libraries(orvelle_minizip INTERFACE PkgConfig::MINIZIP)
endif()

if(ORVELLE_BUILD_TESTS)
  if(WIN32)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
