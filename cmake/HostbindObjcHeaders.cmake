# libobjc's headers (objc/runtime.h, objc/message.h), which platform/objc's
# headers include, lie in GCC's own include folder on Debian
# (/usr/lib/gcc/<triplet>/<version>/include, libobjc-<version>-dev): GCC
# finds them there by itself, clang does not. Used by hostbind's own build
# and, installed beside the package, by every project that finds it (at that
# project's configure time, for its own compilers).
#
#   hostbind_objc_header_folder(<compiler> <id> <variable>)
#
# Sets <variable> to the folder that a compiler of that id (CMAKE_CXX_COMPILER_ID
# and the like) must be given after its own (-idirafter), or to "" when it
# needs none (GCC), or to "<variable>-NOTFOUND" when libobjc's headers are
# nowhere to be found.
function(hostbind_objc_header_folder compiler id variable)
  if(NOT id MATCHES "Clang")
    set(${variable} "" PARENT_SCOPE)
    return()
  endif()
  # Clang links the C++ library of the GCC installation it selects: that
  # installation's libobjc headers are the ones that match. GCC's own answer
  # is the fallback (a clang that names no installation).
  set(candidates)
  execute_process(COMMAND "${compiler}" -v OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(status EQUAL 0 AND out MATCHES "Selected GCC installation: ([^\n]+)")
    list(APPEND candidates "${CMAKE_MATCH_1}/include")
  endif()
  execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE folder ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(status EQUAL 0)
    list(APPEND candidates "${folder}")
  endif()
  foreach(folder IN LISTS candidates)
    if(EXISTS "${folder}/objc/message.h")
      get_filename_component(folder "${folder}" REALPATH)
      set(${variable} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} "${variable}-NOTFOUND" PARENT_SCOPE)
endfunction()
