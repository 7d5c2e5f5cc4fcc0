# Helpers that keep every test, fuzz target and benchmark built the same way.
#
#   pindrel_add_test(NAME foundation_text SOURCES a.cpp LIBS pindrel_foundation
#                    [ENVIRONMENT "K=V" ...] [LABELS gui])   (one label)
#   pindrel_add_gui_test(NAME forms_test SOURCES a.cpp LIBS pindrel_app
#                        [OWN_APPLICATION] [WEB_ENGINE] [ENVIRONMENT "K=V" ...])
#   pindrel_add_fuzz(NAME fuzz_text SOURCES fuzz_text.cpp LIBS ... CORPUS dir [dir...]
#                    [RUNS 4000])
#   pindrel_add_benchmark(NAME bench_text SOURCES bench_text.cpp LIBS ...)
include(GoogleTest)

function(pindrel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock pindrel_warnings)
  # The environment goes in front of the command (`cmake -E env K=V ...`)
  # rather than into PROPERTIES, where gtest_discover_tests would split a
  # list of several entries into property names. Discovery runs under it too.
  if(T_ENVIRONMENT)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${T_ENVIRONMENT}")
  endif()
  set(label_property "")
  if(T_LABELS)
    list(GET T_LABELS 0 first_label)  # one label per test binary
    set(label_property LABELS ${first_label})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${label_property} TIMEOUT 300)
endfunction()

# A test of real Qt widgets without a display, labelled gui: the offscreen
# platform, and the browser engine, where a test starts it, without its
# sandbox (as root it runs only so). One QApplication serves the whole binary
# (tests/foundation/gui/qt_environment.cpp) unless the binary makes its own
# or needs none (OWN_APPLICATION). A test that starts the engine
# (WEB_ENGINE) is labelled slow instead: it takes seconds to minutes, so
# `ctest -LE slow` leaves those out while iterating (gtest_discover_tests
# takes one label per binary). Under the sanitizers the engine's own
# Chromium code frees some objects through a base type of another size and
# keeps objects alive to the end of the process; neither is ours, so a test
# that starts the engine (WEB_ENGINE) runs with those two checks off.
function(pindrel_add_gui_test)
  cmake_parse_arguments(G "OWN_APPLICATION;WEB_ENGINE" "NAME" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  set(sources ${G_SOURCES})
  if(NOT G_OWN_APPLICATION)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/foundation/gui/qt_environment.cpp)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_DISABLE_SANDBOX=1")
  if(G_WEB_ENGINE AND PINDREL_SANITIZE)
    list(APPEND environment "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0")
  endif()
  set(labels gui)
  if(G_WEB_ENGINE)
    set(labels slow)
  endif()
  pindrel_add_test(NAME ${G_NAME} SOURCES ${sources} LIBS ${G_LIBS}
    ENVIRONMENT ${environment} ${G_ENVIRONMENT} LABELS ${labels})
endfunction()

# A fuzz target defines LLVMFuzzerTestOneInput. Under PINDREL_LIBFUZZER it links
# against libFuzzer for long runs; otherwise it links against the replay driver,
# which runs every file of the corpus and a few thousand generated inputs, and is
# registered with CTest.
function(pindrel_add_fuzz)
  cmake_parse_arguments(F "" "NAME;RUNS" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 4000)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} pindrel_warnings)
  if(PINDREL_LIBFUZZER)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${F_NAME} PRIVATE pindrel_fuzz_replay)
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} --runs=${F_RUNS} ${F_CORPUS})
    set_tests_properties(${F_NAME}_replay PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()

function(pindrel_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT PINDREL_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main pindrel_warnings)
endfunction()
