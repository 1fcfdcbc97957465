# Run paths of every program and library the build makes.
#
# The dynamic loader reads an empty entry of a run path (a leading, trailing
# or doubled ":") as the current folder, and a relative one relative to the
# current folder: a library that someone else left there under the name of
# one we need would be loaded. CMake's own handling makes exactly such
# entries: for a target that is installed with another run path it pads the
# build tree's run path with ":" (at least one, and as many as the installed
# path is longer) so that the install step can write the new path in place.
#
# So CMake never edits a run path here. Every target is linked with its
# install run path (BUILD_WITH_INSTALL_RPATH), which in the build tree is the
# build's library folder, padded with "/" (a folder name with repeated "/"
# names the same folder) so that the installed path fits in its place. The
# install step (hostbind_install_run_paths, called once at the end of the top
# CMakeLists) then gives every installed program and library the path of the
# installed libraries relative to its own folder ($ORIGIN/...): the prefix
# may be moved, and nothing of the build folder stays in an install.
# tests/scripts/run_paths_test.sh checks both trees.

# Room for "$ORIGIN", sixteen folders up and the library folder below the
# prefix: a bundle's executable (lib/GNUstep/Applications/X.app/Contents/MacOS)
# lies six folders deep.
string(LENGTH "$ORIGIN/../../../../../../../../../../../../../../../../${CMAKE_INSTALL_LIBDIR}" _hostbind_room)
set(HOSTBIND_BUILD_RUN_PATH "${CMAKE_BINARY_DIR}/lib")
string(LENGTH "${HOSTBIND_BUILD_RUN_PATH}" _hostbind_length)
if(_hostbind_length LESS _hostbind_room)
  math(EXPR _hostbind_missing "${_hostbind_room} - ${_hostbind_length}")
  string(REPEAT "/" ${_hostbind_missing} _hostbind_padding)
  set(HOSTBIND_BUILD_RUN_PATH "${CMAKE_BINARY_DIR}/${_hostbind_padding}lib")
endif()
if(HOSTBIND_BUILD_RUN_PATH MATCHES ":")
  message(FATAL_ERROR "The build folder's path holds a \":\", which a run path cannot hold: ${CMAKE_BINARY_DIR}")
endif()
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "${HOSTBIND_BUILD_RUN_PATH}")

# Adds the install step that rewrites the run path of every installed ELF
# file that carries the build's (cmake/InstallRunPaths.cmake): call it after
# every other install rule (the rules of the folders run where
# add_subdirectory added them).
function(hostbind_install_run_paths)
  install(CODE "set(HOSTBIND_BUILD_RUN_PATH [==[${HOSTBIND_BUILD_RUN_PATH}]==])
    set(HOSTBIND_INSTALL_LIBDIR [==[${CMAKE_INSTALL_LIBDIR}]==])
    include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallRunPaths.cmake]==])")
endfunction()
