set(VX_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VxTestSuites.cmake)

# Helpers that keep the per-folder CMakeLists files to one line each.
#
# Every source folder is one static library whose sources are the .cpp files
# it holds; a test folder is one GoogleTest binary labelled after its folder.

# Most of a library source's compile time goes into parsing the standard
# headers; they are precompiled once for all libraries built with the common
# options (vx_std_pch), and once per library for those that take options of an
# imported package (Qt, GMime, ...), which the shared header unit would not
# match. Both compilers refuse a mismatched unit (GCC by -Winvalid-pch, an
# error here; clang always, down to the optimisation level and the macros), so
# a mismatch shows at once. VX_PCH=OFF builds without, which shows a missing
# include.
set(VX_STD_PCH_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstdlib>
    <cstring> <exception> <functional> <limits> <map> <memory> <mutex>
    <stdexcept> <string> <utility> <vector>)
if(VX_PCH)
  add_library(vx_std_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/PchAnchor.cpp)
  target_precompile_headers(vx_std_pch PRIVATE ${VX_STD_PCH_HEADERS})
  # The same headers for the libraries built with VX_COLD_COMPILE_OPTIONS: a
  # header unit precompiled at another optimisation level would not match.
  if(VX_COLD_COMPILE_OPTIONS)
    add_library(vx_std_pch_cold OBJECT ${CMAKE_CURRENT_LIST_DIR}/PchAnchor.cpp)
    target_compile_options(vx_std_pch_cold PRIVATE ${VX_COLD_COMPILE_OPTIONS})
    target_precompile_headers(vx_std_pch_cold PRIVATE ${VX_STD_PCH_HEADERS})
  endif()
endif()

# A unity build compiles the sources of a library or a test binary in batches
# of VX_UNITY_BATCH files, one translation unit per batch: the headers that
# every source of a folder includes are parsed, and the templates they all use
# are instantiated, once per batch rather than once per file, which is most of
# what an unoptimised test source costs and a good part of a library source.
# The sources of a folder therefore keep distinct names even in their
# anonymous namespaces. scripts/sanitized-config turns it on; a plain build
# compiles file by file, which shows a source that leans on another's
# includes.
option(VX_UNITY "Compile each library and test binary in batches of sources (unity build)" OFF)
set(VX_UNITY_BATCH 8 CACHE STRING "Sources per translation unit of the unity build")
# Test sources are compiled unoptimised, so parsing the headers and
# instantiating the templates they share is nearly all of their cost: twice
# the batch of a library's takes a sixth off the tests' build.
set(VX_TEST_UNITY_BATCH 16 CACHE STRING "Sources per translation unit of a test binary in the unity build")
function(vx_unity target)
  if(VX_UNITY)
    set(batch ${VX_UNITY_BATCH})
    if(ARGC GREATER 1)
      set(batch ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# vx_library(<name> [DEPS <lib>...] [PRIVATE_DEPS <lib>...] [SUBDIRS <dir>...])
# A library without sources yet is an interface library, so that the folders
# that depend on it configure while it is being written.
function(vx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  vx_unity(${name})
  # A library outside the hot folders takes the cold options (see VX_HOT_FOLDERS).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(cold "${VX_COLD_COMPILE_OPTIONS}")
  foreach(hot ${VX_HOT_FOLDERS})
    if(folder STREQUAL hot OR folder MATCHES "^${hot}/")
      set(cold "")
    endif()
  endforeach()
  if(cold)
    target_compile_options(${name} PRIVATE ${cold})
  endif()
  if(VX_PCH)
    set(imported "${ARG_DEPS};${ARG_PRIVATE_DEPS}")
    list(FILTER imported INCLUDE REGEX "::")
    list(LENGTH sources count)
    if(NOT imported AND cold)
      target_precompile_headers(${name} REUSE_FROM vx_std_pch_cold)
    elseif(NOT imported)
      target_precompile_headers(${name} REUSE_FROM vx_std_pch)
    elseif(count GREATER 2)
      target_precompile_headers(${name} PRIVATE ${VX_STD_PCH_HEADERS})
    endif()
  endif()
endfunction()

# vx_test(<name> LABEL <label> [DEPS <lib>...] [SUBDIRS <dir>...] [ENV <VAR=value>...]
#         [FIXTURES_REQUIRED <fixture>...] [LONG_SUITES <suite>...] [SOURCES <file>...]
#         [NO_UNITY] [SEPARATE_SUITES])
# Sources are the .cpp files of the current folder and of the named sub-folders.
# ENV sets variables for the binary (QT_QPA_PLATFORM=offscreen); the test main
# sets them itself, so a binary started by hand runs as it does under CTest.
# FIXTURES_REQUIRED names CTest fixtures (tests with FIXTURES_SETUP and
# FIXTURES_CLEANUP, such as servers started for the tests) that every test of
# the binary needs; the suites' tests are only known when CTest runs, so the
# property is set there rather than with set_tests_properties.
# LONG_SUITES names the suites that run far longer than the others: CTest
# starts them first, so that they do not end the run alone on one core.
# NO_UNITY compiles the binary file by file in the unity build too: for a
# folder whose sources include headers that cannot meet in one translation
# unit (no folder needs it now: such names are scoped or defined once).
# SEPARATE_SUITES runs every suite in a process of its own (CTest otherwise
# runs a few in one, see VxTestSuites.cmake): for suites that hold what a
# process has only once, such as the connection to an X server of their own.
function(vx_test name)
  cmake_parse_arguments(ARG "NO_UNITY;SEPARATE_SUITES" "LABEL" "DEPS;SUBDIRS;ENV;FIXTURES_REQUIRED;LONG_SUITES;LOCKED_SUITES;SOURCES" ${ARGN})
  # LOCKED_SUITES: suites that ask a shared test server and read its log; the
  # CTest tests holding them never run at the same time, so that one suite
  # does not find the other's requests among its own.
  # SOURCES names the folder's files of a binary that takes only some of them.
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(sub ${ARG_SUBDIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  if(NOT sources)
    return()
  endif()
  set(entries "")
  foreach(entry ${ARG_ENV})
    string(APPEND entries "    \"${entry}\",\n")
  endforeach()
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
  file(CONFIGURE OUTPUT ${env_source} CONTENT
       "// Made by vx_test: the environment of ${name}.\nextern const char* const kTestEnvironment[] = {\n${entries}    nullptr};\n")
  add_executable(${name} ${sources} ${env_source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vx_test_main)
  # The leak checker of the sanitizer builds misreads the thread-local
  # storage of a library loaded while the program runs (the JPEG library,
  # which the GUI library's JPEG plugin loads) as a block at a random place,
  # and now and then crashes at exit scanning it. Loaded with the binary, the
  # library's storage lies in the block the checker knows.
  if(VX_JPEG_RUNTIME)
    target_link_options(${name} PRIVATE "LINKER:--push-state,--no-as-needed" ${VX_JPEG_RUNTIME} "LINKER:--pop-state")
  endif()
  target_compile_options(${name} PRIVATE ${VX_TEST_COMPILE_OPTIONS})
  if(NOT ARG_NO_UNITY)
    vx_unity(${name} ${VX_TEST_UNITY_BATCH})
  endif()
  # Every test source parses the test framework's large headers; they are
  # parsed once for all test binaries, by the test main (tests/support).
  if(VX_PCH)
    target_precompile_headers(${name} REUSE_FROM vx_test_main)
  endif()
  # One CTest test per few test suites, listed when the tests run (never at
  # build time): see VxTestSuites.cmake.
  set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(suites_per_test 4)
  if(ARG_SEPARATE_SUITES)
    set(suites_per_test 1)
  endif()
  file(GENERATE OUTPUT ${wrapper} CONTENT
"set(VX_BINARY [==[$<TARGET_FILE:${name}>]==])
set(VX_NAME [==[${name}]==])
set(VX_LABEL [==[${ARG_LABEL}]==])
set(VX_TMP [==[${CMAKE_CURRENT_BINARY_DIR}/tmp]==])
set(VX_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VX_FIXTURES [==[${ARG_FIXTURES_REQUIRED}]==])
set(VX_LONG_SUITES [==[${ARG_LONG_SUITES}]==])
set(VX_LOCKED_SUITES [==[${ARG_LOCKED_SUITES}]==])
set(VX_SUITES_PER_TEST ${suites_per_test})
include([==[${VX_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wrapper})
endfunction()

# vx_resources(<target> <dir>)
# Embeds every file <dir>/<TYPE>/<NAME>.<ext> into <target> as the resource
# NAME of type TYPE (see platform/vcl/Resources.h). The target must be an
# executable (a static library would drop the registration). Each folder is
# made into one source and compiled once, as an object library that every
# target embedding it links: the program, the walk and the test binaries
# embed the same few folders (twenty compiles of six sources before).
function(vx_resources target dir)
  # One source per folder, so that a target may embed several folders.
  string(MD5 tag "${dir}")
  string(SUBSTRING "${tag}" 0 8 tag)
  set(lib vx_resources_${tag})
  if(NOT TARGET ${lib})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${lib}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DOUT=${out} -DPREFIX=res_${tag}_ -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
      COMMENT "Embedding the resources of ${dir}")
    add_library(${lib} OBJECT ${out})
    target_include_directories(${lib} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${lib} PROPERTIES UNITY_BUILD OFF)
    set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # The source is byte arrays and one list of calls: checking and optimising
    # them finds nothing and took five times what compiling them plainly does.
    if(VX_SANITIZE OR VX_TSAN)
      target_compile_options(${lib} PRIVATE -fno-sanitize=all -O0 -g0)
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${lib})
endfunction()
