# Ruffle's files for the browser module, from the package that
# scripts/setup.sh put into the cache (cmake/ruffle.pin names the release and
# its SHA-512).
#
#   pindrel_ruffle_files(DESTINATION <build folder> INSTALL_DESTINATION <dir>)
#
# checks the cached package against the pinned digest, unpacks it into the
# build tree and copies ruffle.js, its core scripts and both WebAssembly
# builds (not the source maps) and the licences into DESTINATION, and installs
# them into INSTALL_DESTINATION. Without the package configuring stops with a
# message that names the set-up script.
function(pindrel_ruffle_read_pin out_version out_sha512 out_package)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/ruffle.pin pin REGEX "^[a-z0-9]+=")
  foreach(line ${pin})
    string(REGEX REPLACE "^([a-z0-9]+)=(.*)$" "\\1" key "${line}")
    string(REGEX REPLACE "^([a-z0-9]+)=(.*)$" "\\2" value "${line}")
    set(pin_${key} "${value}")
  endforeach()
  set(${out_version} "${pin_version}" PARENT_SCOPE)
  set(${out_sha512} "${pin_sha512}" PARENT_SCOPE)
  set(${out_package} "${pin_package}" PARENT_SCOPE)
endfunction()

function(pindrel_ruffle_files)
  cmake_parse_arguments(R "" "DESTINATION;INSTALL_DESTINATION" "" ${ARGN})
  pindrel_ruffle_read_pin(version sha512 package)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(default_cache "$ENV{XDG_CACHE_HOME}/pindrel")
  else()
    set(default_cache "$ENV{HOME}/.cache/pindrel")
  endif()
  set(PINDREL_RUFFLE_CACHE "${default_cache}" CACHE PATH "Where scripts/setup.sh keeps the Ruffle package")
  set(tarball "${PINDREL_RUFFLE_CACHE}/ruffle-rs-ruffle-${version}.tgz")
  set(fix "run scripts/setup.sh, which fetches it with npm into $XDG_CACHE_HOME/pindrel or ~/.cache/pindrel (this build looks in PINDREL_RUFFLE_CACHE=${PINDREL_RUFFLE_CACHE})")
  if(NOT EXISTS "${tarball}")
    message(FATAL_ERROR "Ruffle ${version} (${package}) is missing: ${fix}.")
  endif()
  file(SHA512 "${tarball}" actual)
  if(NOT actual STREQUAL sha512)
    message(FATAL_ERROR "${tarball} is not the pinned Ruffle ${version} (SHA-512 ${actual}); remove it and ${fix}.")
  endif()

  set(unpacked "${PROJECT_BINARY_DIR}/_ruffle/${version}")
  if(NOT EXISTS "${unpacked}/package/ruffle.js")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${unpacked}")
  endif()
  file(GLOB files
    "${unpacked}/package/ruffle.js"
    "${unpacked}/package/core.ruffle.*.js"
    "${unpacked}/package/*.wasm"
    "${unpacked}/package/LICENSE_*")
  list(FILTER files EXCLUDE REGEX "\\.map$")
  list(LENGTH files count)
  if(count LESS 4)
    message(FATAL_ERROR "The Ruffle package in ${tarball} lacks its scripts or WebAssembly; ${fix}.")
  endif()
  file(REMOVE_RECURSE "${R_DESTINATION}")
  file(COPY ${files} DESTINATION "${R_DESTINATION}")
  install(FILES ${files} DESTINATION "${R_INSTALL_DESTINATION}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tarball}" "${PROJECT_SOURCE_DIR}/cmake/ruffle.pin")
endfunction()
