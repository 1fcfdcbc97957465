# Lays out an executable target as an application bundle:
#
#   <NAME>.app/Contents/MacOS/<NAME>       the executable
#   <NAME>.app/Contents/Info.plist         name, identifier, version
#   <NAME>.app/Contents/Resources/...      the resources, and one folder per
#                                          language (de.lproj/Localizable.strings)
#
# hostbind_add_bundle(<target> NAME <name> VERSION <x.y[.z]>
#                     [IDENTIFIER <reverse-dns id>]
#                     [RESOURCES <files>...]
#                     [LOCALIZATIONS <folders named xx.lproj>...])
#
# The bundle lies in the current binary folder; the resources are copied
# again whenever they change. framework::Bundle reads it at run time.
# hostbind_install_bundle(<target>) installs it (see there).
function(hostbind_add_bundle target)
  cmake_parse_arguments(ARG "" "NAME;VERSION;IDENTIFIER" "RESOURCES;LOCALIZATIONS" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_VERSION)
    message(FATAL_ERROR "hostbind_add_bundle(${target}): NAME and VERSION are required")
  endif()
  if(NOT ARG_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "hostbind_add_bundle(${target}): VERSION must be numbers joined by points, not '${ARG_VERSION}'")
  endif()
  if(NOT ARG_IDENTIFIER)
    string(MAKE_C_IDENTIFIER "${ARG_NAME}" id)
    set(ARG_IDENTIFIER "org.hostbind.${id}")
  endif()

  set(bundle "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.app")
  set(resources "${bundle}/Contents/Resources")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS")
  set_property(TARGET ${target} PROPERTY HOSTBIND_BUNDLE_DIR "${bundle}")

  # Info.plist: texts XML-escaped.
  foreach(field NAME VERSION IDENTIFIER)
    string(REPLACE "&" "&amp;" value "${ARG_${field}}")
    string(REPLACE "<" "&lt;" value "${value}")
    string(REPLACE ">" "&gt;" value "${value}")
    set(PLIST_${field} "${value}")
  endforeach()
  file(CONFIGURE OUTPUT "${bundle}/Contents/Info.plist" CONTENT [=[<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>@PLIST_NAME@</string>
	<key>CFBundleExecutable</key>
	<string>@PLIST_NAME@</string>
	<key>CFBundleIdentifier</key>
	<string>@PLIST_IDENTIFIER@</string>
	<key>CFBundleShortVersionString</key>
	<string>@PLIST_VERSION@</string>
	<key>CFBundleVersion</key>
	<string>@PLIST_VERSION@</string>
	<key>CFBundlePackageType</key>
	<string>APPL</string>
	<key>CFBundleInfoDictionaryVersion</key>
	<string>6.0</string>
	<key>NSPrincipalClass</key>
	<string>NSApplication</string>
</dict>
</plist>
]=] @ONLY)

  # Resources and translations, copied at build time.
  set(outputs)
  foreach(file IN LISTS ARG_RESOURCES)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME)
    add_custom_command(OUTPUT "${resources}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${resources}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${resources}/${name}"
      DEPENDS "${source}" VERBATIM)
    list(APPEND outputs "${resources}/${name}")
  endforeach()
  foreach(folder IN LISTS ARG_LOCALIZATIONS)
    get_filename_component(source "${folder}" ABSOLUTE)
    get_filename_component(name "${folder}" NAME)
    if(NOT name MATCHES "\\.lproj$")
      message(FATAL_ERROR "hostbind_add_bundle(${target}): a localization is a folder named <language>.lproj, not '${name}'")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source}/*")
    foreach(file IN LISTS files)
      file(RELATIVE_PATH relative "${source}" "${file}")
      get_filename_component(subfolder "${resources}/${name}/${relative}" DIRECTORY)
      add_custom_command(OUTPUT "${resources}/${name}/${relative}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${subfolder}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}" "${resources}/${name}/${relative}"
        DEPENDS "${file}" VERBATIM)
      list(APPEND outputs "${resources}/${name}/${relative}")
    endforeach()
  endforeach()
  if(outputs)
    add_custom_target(${target}_bundle_resources DEPENDS ${outputs})
    add_dependencies(${target} ${target}_bundle_resources)
  endif()
endfunction()

# Installs a bundle made by hostbind_add_bundle into GNUstep's application
# folder of the prefix, <prefix>/lib/GNUstep/Applications/<NAME>.app (for
# the prefix /usr/local that is GNUstep's local domain, where its tools look
# for applications). The executable finds hostbind's shared libraries in
# the prefix's library folder, relative to its own (cmake/RunPaths.cmake).
function(hostbind_install_bundle target)
  get_property(bundle TARGET ${target} PROPERTY HOSTBIND_BUNDLE_DIR)
  get_filename_component(name "${bundle}" NAME)
  set(destination lib/GNUstep/Applications/${name})
  install(TARGETS ${target} RUNTIME DESTINATION ${destination}/Contents/MacOS)
  install(DIRECTORY "${bundle}/Contents/" DESTINATION ${destination}/Contents
    PATTERN MacOS EXCLUDE)
endfunction()

# Writes <bundle>/Contents/Info.plist for a test's fixture bundle: its
# executable's name, identifier and name, and the integer HBNumber 12.
#   hostbind_fixture_bundle_info(<bundle folder> <executable> <identifier>)
function(hostbind_fixture_bundle_info bundle executable identifier)
  file(WRITE ${bundle}/Contents/Info.plist "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
	<key>CFBundleExecutable</key>
	<string>${executable}</string>
	<key>CFBundleIdentifier</key>
	<string>${identifier}</string>
	<key>CFBundleName</key>
	<string>${executable}</string>
	<key>HBNumber</key>
	<integer>12</integer>
</dict>
</plist>
")
endfunction()
