include(GNUInstallDirs)
set(HOSTBIND_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hostbind)

# Installed, a library is hostbind::<name without "hostbind_"> of the CMake
# package "hostbind" (cmake/hostbindConfig.cmake.in), its headers lie under
# include/hostbind/ with the paths they have here, and code includes them the
# same way ("cipher/Blowfish.h"). Shared libraries carry their private
# dependencies themselves; static ones (BUILD_SHARED_LIBS off) pass them on,
# and the package finds them again where it is used, for the libraries asked
# for only (each library has a targets file of its own,
# cmake/HostbindPackage.cmake writes what each one needs).
#   hostbind_install_library(<name> [INTERNAL_HEADERS <file names>...])
# INTERNAL_HEADERS: headers that only the library's own sources include; they
# are not installed (names relative to the folder of the calling CMakeLists).
function(hostbind_install_library name)
  cmake_parse_arguments(ARG "" "" "INTERNAL_HEADERS" ${ARGN})
  string(REGEX REPLACE "^hostbind_" "" exported ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${exported})
  install(TARGETS ${name} EXPORT hostbind_${exported}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hostbind)
  install(EXPORT hostbind_${exported} NAMESPACE hostbind:: FILE hostbind_${exported}Targets.cmake
    DESTINATION ${HOSTBIND_PACKAGE_DIR})
  set_property(GLOBAL APPEND PROPERTY HOSTBIND_INSTALLED_LIBRARIES ${name})
  # Installed, a shared library finds the others beside it, wherever the
  # prefix lies (cmake/RunPaths.cmake).
  set(internal)
  foreach(header IN LISTS ARG_INTERNAL_HEADERS)
    get_filename_component(header "${header}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${header}")
      message(FATAL_ERROR "hostbind_install_library(${name}): no internal header ${header}")
    endif()
    list(APPEND internal "${header}")
  endforeach()
  # The headers of every folder that the library's sources come from.
  get_target_property(sources ${name} SOURCES)
  set(folders)
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(GLOB headers "${folder}/*.h" "${folder}/*.inc")
    if(internal)
      list(REMOVE_ITEM headers ${internal})
    endif()
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${folder}")
    if(headers)
      install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hostbind/${relative})
    endif()
  endforeach()
endfunction()

# Compiles the target's sources `size` files to a unit; further arguments
# are more target properties. GCC warns of a class holding a type of a
# file's anonymous namespace (a test's fixture, a library's helper) only
# where the file is included, which every file of a unit is (clang has no
# such warning).
function(hostbind_compile_in_batches target size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${size} ${ARGN})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endfunction()

# One library target per folder:
#   hostbind_library(<name> [SHARED] [NO_INSTALL] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]
#                    [BUILD_TREE_DEPS ...] [INTERNAL_HEADERS ...])
# Headers sit beside the sources; the include root is the project's top folder,
# so code includes "framework/core/String.h". The installed libraries are
# shared, or static with BUILD_SHARED_LIBS off; SHARED: always shared (the
# platform stand-ins, which are opened by name). NO_INSTALL: the
# application's own libraries and the tools' (static), which are no part of
# the installed hostbind.
# BUILD_TREE_DEPS: linked privately, but this build's other targets (tests,
# benchmarks) that link the library see them too; an installed shared
# library does not pass them on, so its users need no development files
# of them (a static one passes them on as link items).
# INTERNAL_HEADERS: see hostbind_install_library.
function(hostbind_library name)
  cmake_parse_arguments(ARG "SHARED;NO_INSTALL" "" "SOURCES;DEPS;PRIVATE_DEPS;BUILD_TREE_DEPS;INTERNAL_HEADERS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  elseif(ARG_NO_INSTALL)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} ${ARG_SOURCES})
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # A versioned file name and SONAME (libhostbind_x.so.1 -> .so.1.0), all
    # in one folder (the tools and stand-ins are found relative to it). No
    # <target>_EXPORTS definition: nothing reads it, and the units compile
    # as the static build's do (one compiler cache serves both).
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      DEFINE_SYMBOL "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  endif()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} ${ARG_BUILD_TREE_DEPS})
  foreach(dep IN LISTS ARG_BUILD_TREE_DEPS)
    target_link_libraries(${name} PUBLIC $<BUILD_INTERFACE:${dep}>)
  endforeach()
  if(HOSTBIND_UNITY_LIBRARY)
    hostbind_compile_in_batches(${name} ${HOSTBIND_UNITY_LIBRARY_BATCH})
  endif()
  if(NOT ARG_NO_INSTALL)
    hostbind_install_library(${name} INTERNAL_HEADERS ${ARG_INTERNAL_HEADERS})
  endif()
endfunction()

# A program that the library runs (not one for people): built into
# <build>/libexec/hostbind/ and installed into <prefix>/libexec/hostbind/,
# the same place relative to the libraries' folder.
# Installed, it finds hostbind's shared libraries relative to its own folder
# (cmake/RunPaths.cmake).
function(hostbind_libexec_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBEXECDIR}/hostbind)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/hostbind)
endfunction()

# What every test program (and test tool) is told: where pictures saved for
# people go, and where the lock files that test processes share lie. Both are
# in the build folder; tests/support/TestOutput.h reads them.
# Test programs are optimised less than the library (-O1, line tables only):
# they are most of the build's compile time, and they run as fast at -O1.
function(hostbind_test_output target)
  target_compile_definitions(${target} PRIVATE
    HOSTBIND_TEST_PICTURES="${CMAKE_BINARY_DIR}/test-pictures"
    HOSTBIND_TEST_LOCKS="${CMAKE_BINARY_DIR}")
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1 -g1>)
endfunction()

set(HOSTBIND_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/HostbindTestGroups.cmake)

# Registers the tests of a GoogleTest executable with CTest when CTest runs
# (under the test display), not at build time: one entry, and one process,
# per test suite, named <target>/<suite>; the suites that ISOLATED matches
# (regular expressions) get one entry per test, <target>/<suite>.<test>.
# SECONDS_PER_TEST: the time limit of a test (a suite gets it per test, up
# to 15 minutes). cmake/HostbindTestGroups.cmake does the listing.
#   hostbind_discover_tests(<target> [SECONDS_PER_TEST <s>] [ISOLATED <suite regex>...])
function(hostbind_discover_tests target)
  cmake_parse_arguments(ARG "" "SECONDS_PER_TEST" "ISOLATED" ${ARGN})
  if(NOT ARG_SECONDS_PER_TEST)
    set(ARG_SECONDS_PER_TEST 300)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(tests_file "${base}_tests.cmake")
  set(script "${HOSTBIND_TEST_GROUPS_SCRIPT}")
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${script}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(TARGET [==[${target}]==])\n"
    "    set(EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(RESULTS_DIR [==[${CMAKE_BINARY_DIR}/test-results]==])\n"
    "    set(CTESTS_FILE [==[${tests_file}]==])\n"
    "    set(SECONDS_PER_TEST ${ARG_SECONDS_PER_TEST})\n"
    "    set(ISOLATED [==[${ARG_ISOLATED}]==])\n"
    "    include([==[${script}]==])\n"
    "  endif()\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# The media files of the media tests, written by FFmpeg once per build
# folder; a test program that reads them calls this.
function(hostbind_test_media target)
  set(folder ${CMAKE_BINARY_DIR}/test-media)
  if(NOT TARGET hostbind_test_media_files)
    add_custom_command(OUTPUT ${folder}/tags.mkv
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/make_media_files.sh ${folder}
      DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/make_media_files.sh VERBATIM)
    add_custom_target(hostbind_test_media_files DEPENDS ${folder}/tags.mkv)
  endif()
  add_dependencies(${target} hostbind_test_media_files)
  target_compile_definitions(${target} PRIVATE HOSTBIND_TEST_MEDIA="${folder}")
endfunction()

# A test program that reads the saved inputs of the fuzz harnesses
# (fuzz/regressions/<target>/<input>, through tests/support/FuzzInputs.h).
function(hostbind_test_fuzz_inputs target)
  target_compile_definitions(${target} PRIVATE HOSTBIND_FUZZ_INPUTS="${PROJECT_SOURCE_DIR}/fuzz/regressions")
endfunction()

# A GoogleTest executable registered with CTest, one per tested folder.
# OWN_MAIN: its sources hold main (GoogleTest's is not linked).
# ISOLATED: suites whose tests each need a process of their own
# (hostbind_discover_tests).
function(hostbind_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS;ISOLATED" ${ARGN})
  # Every test program watches for a test that hangs (its stacks, then a
  # failure), built once for them all.
  if(NOT TARGET hostbind_test_watchdog)
    add_library(hostbind_test_watchdog OBJECT ${PROJECT_SOURCE_DIR}/tests/support/HangWatchdog.cpp)
    target_link_libraries(hostbind_test_watchdog PRIVATE GTest::gtest)
    target_include_directories(hostbind_test_watchdog PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:hostbind_test_watchdog>)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # Helpers shared by several test folders: "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  hostbind_test_output(${name})
  # Each test file puts its own names in namespace HOSTBIND_TEST_UNIT, which
  # names one file of a unit: file-local helpers and using-directives of two
  # files compiled together stay apart.
  if(HOSTBIND_UNITY_TESTS)
    hostbind_compile_in_batches(${name} ${HOSTBIND_UNITY_TEST_BATCH} UNITY_BUILD_UNIQUE_ID HOSTBIND_TEST_UNIT)
  else()
    target_compile_definitions(${name} PRIVATE HOSTBIND_TEST_UNIT=hostbind_test_unit)
  endif()
  hostbind_discover_tests(${name} ISOLATED ${ARG_ISOLATED})
endfunction()
