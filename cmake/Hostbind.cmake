include(GNUInstallDirs)

# Installed, a library is hostbind::<name without "hostbind_"> of the CMake
# package "hostbind" (cmake/hostbindConfig.cmake.in), its headers lie under
# include/hostbind/ with the paths they have here, and code includes them the
# same way ("cipher/Blowfish.h"). Static libraries carry their link
# dependencies; the package finds them again where it is used.
function(hostbind_install_library name)
  string(REGEX REPLACE "^hostbind_" "" exported ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${exported})
  install(TARGETS ${name} EXPORT hostbindTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hostbind)
  # The headers of every folder that the library's sources come from.
  get_target_property(sources ${name} SOURCES)
  set(folders)
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(GLOB headers "${folder}/*.h")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${folder}")
    if(headers)
      install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hostbind/${relative})
    endif()
  endforeach()
endfunction()

# One library target per folder:
#   hostbind_library(<name> [SHARED] [NO_INSTALL] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Headers sit beside the sources; the include root is the project's top folder,
# so code includes "framework/core/String.h". NO_INSTALL: the application's
# own libraries, which are no part of the installed hostbind.
function(hostbind_library name)
  cmake_parse_arguments(ARG "SHARED;NO_INSTALL" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(NOT ARG_NO_INSTALL)
    hostbind_install_library(${name})
  endif()
endfunction()

# A program that the library runs (not one for people): built into
# <build>/libexec/hostbind/ and installed into <prefix>/libexec/hostbind/,
# the same place relative to the libraries' folder.
function(hostbind_libexec_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBEXECDIR}/hostbind)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/hostbind)
endfunction()

# What every test program (and test tool) is told: where pictures saved for
# people go, and where the lock files that test processes share lie. Both are
# in the build folder; tests/support/TestOutput.h reads them.
function(hostbind_test_output target)
  target_compile_definitions(${target} PRIVATE
    HOSTBIND_TEST_PICTURES="${CMAKE_BINARY_DIR}/test-pictures"
    HOSTBIND_TEST_LOCKS="${CMAKE_BINARY_DIR}")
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

# A GoogleTest executable registered with CTest, one per tested folder.
# OWN_MAIN: its sources hold main (GoogleTest's is not linked).
function(hostbind_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # Helpers shared by several test folders: "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  hostbind_test_output(${name})
  # Listed when CTest runs (under the test display), not at build time.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
