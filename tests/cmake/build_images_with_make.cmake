# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DC_COMPILER=... -DCXX_COMPILER=...
#       -DBUILD_APP=ON|OFF -DTARGETS=a,b,c -P build_images_with_make.cmake
# Configures SOURCE_DIR afresh in BUILD_DIR with the Unix Makefiles
# generator and builds each of the given targets from a clean tree, so that
# no target finds a file that another one happened to make before it; any
# failure fails the script.
foreach(var SOURCE_DIR BUILD_DIR C_COMPILER CXX_COMPILER BUILD_APP TARGETS)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_images_with_make.cmake: ${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" targets "${TARGETS}")

file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G "Unix Makefiles"
          -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
          -DPINDREL_BUILD_APP=${BUILD_APP} -DPINDREL_BUILD_BENCHMARKS=OFF
  RESULT_VARIABLE configured
  OUTPUT_VARIABLE configure_output
  ERROR_VARIABLE configure_output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring with Unix Makefiles failed:\n${configure_output}")
endif()

foreach(target IN LISTS targets)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target} --clean-first
    RESULT_VARIABLE built
    OUTPUT_VARIABLE build_output
    ERROR_VARIABLE build_output)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "building ${target} with Make failed:\n${build_output}")
  endif()
  message(STATUS "built ${target} with Make")
endforeach()
file(REMOVE_RECURSE ${BUILD_DIR})
