# Shared build settings and helpers for every folder of the tree.

add_compile_options(-Wall -Wextra -fno-fast-math)

# A sanitizer report stops the program (-fno-sanitize-recover=all): a test or
# fuzzer that carried on after undefined behaviour would pass and hide it.
if(VQ_SANITIZE)
  add_compile_options(-fsanitize=${VQ_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VQ_SANITIZE})
endif()

# Adds every direct subfolder that has a CMakeLists.txt, so that a new folder
# needs no edit of its parent.
macro(vq_add_subdirs)
  file(GLOB _vq_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _vq_children)
  foreach(_vq_child ${_vq_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_vq_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_vq_child}/CMakeLists.txt)
      add_subdirectory(${_vq_child})
    endif()
  endforeach()
endmacro()

# vq_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT secs] [TSAN])
# One GoogleTest executable; every test case becomes a ctest test. TSAN marks
# tests of threaded code that scripts/check also runs under the thread sanitizer.
function(vq_test name)
  cmake_parse_arguments(T "TSAN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_TSAN)
    list(APPEND T_LABELS tsan)
    set_property(GLOBAL APPEND PROPERTY VQ_TSAN_TESTS ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE VQ_BINARY_DIR="${CMAKE_BINARY_DIR}" VQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             VQ_APPDIR="${VQ_APPDIR}" VQ_TEST_REAPER="$<TARGET_FILE:vq_test_reaper>")
  add_dependencies(${name} vq_test_reaper)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

# vq_benchmark(<name> SOURCES ... LIBS ...): Google Benchmark executable, not run by ctest.
function(vq_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VQ_BENCHMARKS OR VQ_SANITIZE OR VQ_FUZZ)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# vq_fuzzer(<name> SOURCES ... LIBS ...): libFuzzer target, only with VQ_FUZZ (clang).
function(vq_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VQ_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY VQ_FUZZERS ${name})
endfunction()

if(VQ_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
if(VQ_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(VQ_BENCHMARKS OFF)
  endif()
endif()
