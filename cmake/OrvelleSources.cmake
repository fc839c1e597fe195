# Collects the sources of one folder for the platform being built: files ending in
# _win.cpp belong to the Windows build only, files ending in _posix.cpp to the others.
function(orvelle_platform_sources out_var dir)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(kept "")
  foreach(f IN LISTS all)
    if(NOT f MATCHES "_${ORVELLE_OTHER_SUFFIX}(_test)?\\.cpp$")
      list(APPEND kept "${f}")
    endif()
  endforeach()
  set(${out_var} "${kept}" PARENT_SCOPE)
endfunction()
