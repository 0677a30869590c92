# How libraries, tests, benchmarks and fuzz targets are declared.

include(GoogleTest)

set(VELNOR_DESKTOP ${PROJECT_SOURCE_DIR}/tools/desktop.sh)
set(VELNOR_GUEST ${PROJECT_SOURCE_DIR}/.cache/guest)

add_custom_target(tests)
add_custom_target(benchmarks)
add_custom_target(fuzzers)
add_custom_target(guest COMMAND ${PROJECT_SOURCE_DIR}/tools/guest/fetch.sh ${VELNOR_GUEST})

# velnor_pkg(<name> <pkg-config module>...) defines PkgConfig::<name>.
function(velnor_pkg name)
  if(NOT TARGET PkgConfig::${name})
    pkg_check_modules(${name} REQUIRED QUIET IMPORTED_TARGET GLOBAL ${ARGN})
  endif()
endfunction()

# The libraries' folders, lowest layer first.
function(velnor_layers out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/layers.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt rows REGEX "^[^#]")
  string(REPLACE " " ";" folders "${rows}")
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# velnor_library(<name> [PUBLIC <library>...] [PRIVATE <library>...])
# A library of every source file below the current folder but main.cpp. Its headers are included as "<name>/file.hpp".
function(velnor_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR PARENT_PATH parent)
  target_include_directories(${name} PUBLIC ${parent})
  target_link_libraries(${name} ${ARGN})
endfunction()

# velnor_test_support(<name> <library>...)
# <name>_support: the fixtures in support/, which other folders' tests include as "<name>/support/file.hpp".
function(velnor_test_support name)
  file(GLOB sources CONFIGURE_DEPENDS support/*.cpp)
  add_library(${name}_support STATIC ${sources})
  target_link_libraries(${name}_support PUBLIC support ${ARGN})
endfunction()

# velnor_test(<name> [DESKTOP [NETWORK]|GUEST] [SOURCES <glob>...] USES <library>...)
# <name>_test, by default from *_test.cpp. With DESKTOP it runs as a whole in a private desktop, and with GUEST in a
# virtual machine that has its own kernel; otherwise each of its cases runs by itself. NETWORK gives the desktop a
# network namespace of its own.
function(velnor_test name)
  cmake_parse_arguments(arg "DESKTOP;NETWORK;GUEST" "" "SOURCES;USES" ${ARGN})
  if(NOT arg_SOURCES)
    set(arg_SOURCES *_test.cpp)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${arg_SOURCES})
  add_executable(${name}_test ${sources})
  target_link_libraries(${name}_test PRIVATE support GTest::gmock_main ${arg_USES})
  add_dependencies(tests ${name}_test)
  if(arg_NETWORK)
    set(network ${PROJECT_SOURCE_DIR}/tools/private-network.sh)
  endif()
  if(arg_DESKTOP)
    add_test(NAME ${name}_test COMMAND ${network} ${VELNOR_DESKTOP} $<TARGET_FILE:${name}_test>)
    set_tests_properties(${name}_test PROPERTIES LABELS ${name}_test TIMEOUT 600 PROCESSORS 2)
    if(arg_NETWORK)
      # These load all of WebRTC's plugins. tools/leaks.supp needs stacks that reach through GLib.
      set_property(TEST ${name}_test PROPERTY
                   ENVIRONMENT_MODIFICATION ASAN_OPTIONS=path_list_append:fast_unwind_on_malloc=0:malloc_context_size=12)
    endif()
  elseif(arg_GUEST)
    add_dependencies(${name}_test guest)
    add_test(NAME ${name}_test COMMAND ${PROJECT_SOURCE_DIR}/tools/guest/run.sh ${VELNOR_GUEST} $<TARGET_FILE:${name}_test>)
    set_tests_properties(${name}_test PROPERTIES LABELS ${name}_test TIMEOUT 900 PROCESSORS 2)
  else()
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES LABELS ${name}_test TIMEOUT 120)
  endif()
endfunction()

# velnor_bench(<name> USES <library>...)
# <name>_bench from <name>_bench.cpp, which has its own main. "./dev bench" runs it in a private desktop.
function(velnor_bench name)
  cmake_parse_arguments(arg "" "" "USES" ${ARGN})
  add_executable(${name}_bench ${name}_bench.cpp)
  target_link_libraries(${name}_bench PRIVATE bench_support ${arg_USES})
  add_dependencies(benchmarks ${name}_bench)
endfunction()

# velnor_fuzzer(<name> USES <library>...)
# <name>_fuzz from <name>_fuzz.cpp, seeded with the lines of <name>_seeds.txt. Only the fuzz preset builds it.
function(velnor_fuzzer name)
  cmake_parse_arguments(arg "" "" "USES" ${ARGN})
  if(VELNOR_SANITIZE MATCHES "fuzzer")
    add_executable(${name}_fuzz ${name}_fuzz.cpp)
    target_link_libraries(${name}_fuzz PRIVATE ${arg_USES})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name}_fuzz)
  endif()
endfunction()
