# System DLLs the wizard needs only after its window is up (WinHTTP, and the sockets library
# that libcrypto refers to but never calls) are delay-loaded: Windows maps them on the first
# call instead of at process start, which keeps them and everything they load in turn out of
# the start-up path. MinGW ships no delay-import libraries, so they are made at configure time
# from the regular import libraries: their function exports become a .def file for dlltool.
function(orvelle_delay_import_library out_var dll)
  find_library(ORVELLE_IMPORT_LIB_${dll} NAMES ${dll} REQUIRED)
  set(dir "${CMAKE_BINARY_DIR}/delay-import")
  set(def "${dir}/${dll}.def")
  set(lib "${dir}/lib${dll}_delay.a")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${CMAKE_NM}" --defined-only "${ORVELLE_IMPORT_LIB_${dll}}"
                  OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE nm_result)
  if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "cannot list the exports of ${ORVELLE_IMPORT_LIB_${dll}}")
  endif()
  string(REGEX MATCHALL "[^\n]* T [^\n]+" functions "${symbols}")
  set(exports "")
  foreach(line IN LISTS functions)
    string(REGEX REPLACE ".* T " "" name "${line}")
    string(APPEND exports "${name}\n")
  endforeach()
  file(WRITE "${def}" "LIBRARY ${dll}.dll\nEXPORTS\n${exports}")
  execute_process(COMMAND "${CMAKE_DLLTOOL}" --input-def "${def}" --output-delaylib "${lib}" --dllname ${dll}.dll
                  RESULT_VARIABLE dlltool_result)
  if(NOT dlltool_result EQUAL 0)
    message(FATAL_ERROR "dlltool could not make a delay-import library for ${dll}.dll")
  endif()
  set(${out_var} "${lib}" PARENT_SCOPE)
endfunction()
