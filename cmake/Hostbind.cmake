# One library target per folder: hostbind_library(<name> SOURCES ... [DEPS ...] [PKG ...])
# Headers sit beside the sources; the include root is the project's top folder,
# so code includes "framework/String.h".
function(hostbind_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# What every test program (and test tool) is told: where pictures saved for
# people go, and where the lock files that test processes share lie. Both are
# in the build folder; tests/support/TestOutput.h reads them.
function(hostbind_test_output target)
  target_compile_definitions(${target} PRIVATE
    HOSTBIND_TEST_PICTURES="${CMAKE_BINARY_DIR}/test-pictures"
    HOSTBIND_TEST_LOCKS="${CMAKE_BINARY_DIR}")
endfunction()

# A GoogleTest executable registered with CTest, one per tested folder.
function(hostbind_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Helpers shared by several test folders: "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  hostbind_test_output(${name})
  # Listed when CTest runs (under the test display), not at build time.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
