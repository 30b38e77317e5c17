# Shared warnings for our own targets.
function(ov_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The debug build runs the product under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer. Only the product's own code is instrumented: every program links
# the runtimes, so leaks are found everywhere, while the tests compile as they always do.
option(OV_SANITIZE "Instrument the product with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(OV_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()
function(ov_sanitize target)
  if(OV_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  endif()
endfunction()

# lld links the sanitizer programs and libApp with their debug information in well under half
# the time of the default linker (libApp: 7 s of CPU against 17, a test program 1.5 against 4).
option(OV_FAST_LINK "Link with lld where it is installed" OFF)
if(OV_FAST_LINK)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld OV_HAVE_LLD)
  if(OV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld not installed (run scripts/setup): linking with the default linker")
  endif()
endif()

# Unity builds (the CI and release presets): a target's own sources are compiled a folder at a
# time, up to OV_UNITY_FILES files in one translation unit, so the Qt, QCoro and GoogleTest
# headers are parsed once per folder instead of once per file. Names local to a file (anonymous
# namespace, static) must therefore differ between the files of one folder. A folder is counted
# two levels deep below the target's own folder (pages/home, TV/options), so adding a file only
# regroups its own folder. Generated sources and files with their own compile definitions are
# compiled alone.
option(OV_UNITY_BUILD "Compile each folder's sources as one translation unit" OFF)
set(OV_UNITY_FILES 10 CACHE STRING "Most source files in one unity translation unit")
function(ov_unity target)
  if(NOT OV_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(groups)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(generated ${path} GENERATED)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} in_build)
    if(generated OR in_build)
      continue()
    endif()
    file(RELATIVE_PATH relative ${source_dir} ${path})
    get_filename_component(folder ${relative} DIRECTORY)
    set(group "${folder}")
    if(folder MATCHES "^([^/]+/[^/]+)/")
      set(group "${CMAKE_MATCH_1}")
    endif()
    string(MAKE_C_IDENTIFIER "g_${group}" group)
    list(APPEND groups ${group})
    list(APPEND ${group}_files ${path})
  endforeach()
  if(NOT groups)
    return()
  endif()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    list(SORT ${group}_files)
    set(count 0)
    foreach(path ${${group}_files})
      math(EXPR chunk "${count} / ${OV_UNITY_FILES}")
      set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${group}_${chunk}")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ takes an included source for a header and warns about every coroutine frame that holds
  # a type of the anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Precompiled headers (the CI preset): the library headers the code includes most
# (cmake/pch/) are compiled once per flag set by an owner target and loaded by every other target
# with those flags. The product's targets share ov_pch (instrumented like them), the test programs
# and their support libraries ov_test_pch; g++ takes a precompiled header only when the macros it
# reads and the code-generation flags match, and ignores it with a warning (-Winvalid-pch) when
# they do not. ccache caches such units only with the sloppiness the ci preset sets in its
# launcher. The debug build parses the headers itself: loading the header (some 200 MB) costs a
# single file more than parsing what it includes.
option(OV_PCH "Precompile the library headers once and reuse them in every target" OFF)
# ov_pch_owner(<name> <header> LIBS <libs>...): the target that compiles <header> once.
function(ov_pch_owner name header)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  if(NOT OV_PCH)
    return()
  endif()
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/owner.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${header})
endfunction()
# ov_pch(<target> <owner>): <target> loads the owner's precompiled header.
function(ov_pch target owner)
  if(NOT OV_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  # Run once every source is added (resources and catalogues come later in the fragments).
  # (A deferred call reads its arguments when it runs: the target's name goes in as text.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _ov_pch_skip_generated [[${target}]])")
endfunction()
# Loading the header costs a few seconds, more than generated sources (resources, message
# tables, the moc list, which is all but empty as every source includes its own moc output)
# spend on the few headers they read: they parse their own.
function(_ov_pch_skip_generated target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(skip ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} in_build)
    if(in_build AND path MATCHES "\\.cpp$")
      list(APPEND skip ${path})
    endif()
  endforeach()
  set_source_files_properties(${skip} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# ov_add_test(<name> SOURCES a.cpp b.cpp LIBS x y [LABELS l])
# One GoogleTest program registered with CTest, offscreen and with a private HOME.
function(ov_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ov_test_support ${T_LIBS})
  ov_warnings(${name})
  ov_unity(${name})
  ov_pch(${name} ov_test_pch)
  if(OV_SANITIZE)
    # LeakSanitizer's check at exit can crash on a busy machine; see the script.
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/run_test_program.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OV_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(ov_add_all_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The application's data folder in a build tree: next to the executables, where the host finds it.
set(OV_RESOURCE_DIR ${CMAKE_BINARY_DIR}/bin/resources)

# Our shared libraries bind calls to their own functions inside themselves at link time: no
# symbol lookup for them when the library is loaded (libApp's vtables alone point at some ten
# thousand of its own functions). Their data still binds as usual, so one instance of every
# static stays one.
function(ov_bind_own_functions target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
endfunction()
