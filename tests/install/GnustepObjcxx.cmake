# Objective-C++ as any GNUstep program compiles it: GCC's front end with the
# definitions, folders and language options that gnustep-config gives (not
# its optimisation, warnings or dependency files, which are the project's
# own). Included after enable_language(OBJCXX).
#   gnustep_objcxx(<target>)
execute_process(COMMAND gnustep-config --objc-flags OUTPUT_VARIABLE _gnustep_objc_flags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(_gnustep_objc_flags UNIX_COMMAND "${_gnustep_objc_flags}")
list(FILTER _gnustep_objc_flags INCLUDE REGEX "^-[DIf]")
function(gnustep_objcxx target)
  # (CMake 3.25 knows no language levels of GCC's Objective-C++: its
  # OBJCXX_STANDARD adds nothing.)
  target_compile_options(${target} PRIVATE -std=c++20 ${_gnustep_objc_flags})
endfunction()
