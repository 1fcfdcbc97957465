# What the installed package needs to know of each library, written once all
# libraries exist: the hostbind libraries it links and the packages that its
# link items come from. The package (cmake/hostbindConfig.cmake.in) reads
# it and finds a package only for the libraries a project asks for, so a
# project that uses headless libraries alone needs no X11 or cairo files.

# How the package finds each link item of another package that an installed
# library carries: "PACKAGE;<name>;<arguments>" (find_package, <name>_FOUND)
# or "PKG;<prefix>;<module>" (pkg-config's IMPORTED_TARGET, <prefix>_FOUND).
# A library that links a new package adds its line here.
set(HOSTBIND_PACKAGE_FIND_Threads "PACKAGE;Threads")
set(HOSTBIND_PACKAGE_FIND_Iconv "PACKAGE;Iconv")
set(HOSTBIND_PACKAGE_FIND_ICU "PACKAGE;ICU;COMPONENTS;uc;i18n")
set(HOSTBIND_PACKAGE_FIND_CURL "PACKAGE;CURL")
set(HOSTBIND_PACKAGE_FIND_ZLIB "PACKAGE;ZLIB")
set(HOSTBIND_PACKAGE_FIND_X11 "PACKAGE;X11")
set(HOSTBIND_PACKAGE_FIND_EXPAT "PACKAGE;EXPAT")
# (With the package's own find module, cmake/Findcctz.cmake.)
set(HOSTBIND_PACKAGE_FIND_cctz "PACKAGE;cctz")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_PCRE2 "PKG;PCRE2;libpcre2-8")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_CAIRO "PKG;CAIRO;cairo")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_CG_CAIRO "PKG;CG_CAIRO;cairo;pixman-1")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_FONTCONFIG "PKG;HB_GUI_FONTCONFIG;fontconfig;freetype2")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_LIBXML2 "PKG;HB_GUI_LIBXML2;libxml-2.0")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_LIBZIP "PKG;HB_GUI_LIBZIP;libzip")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_WV "PKG;HB_GUI_WV;wv-1.0")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_POPPLER "PKG;HB_GUI_POPPLER;poppler-glib")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_LCMS2 "PKG;HB_LCMS2;lcms2")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_GIO "PKG;HB_GUI_GIO;gio-2.0;gio-unix-2.0")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_PIXMAN "PKG;HB_GUI_PIXMAN;pixman-1")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GUI_XAPPS "PKG;HB_GUI_XAPPS;xres;xscrnsaver")
set(HOSTBIND_PACKAGE_FIND_JPEG "PACKAGE;JPEG")
set(HOSTBIND_PACKAGE_FIND_GIF "PACKAGE;GIF")
set(HOSTBIND_PACKAGE_FIND_TIFF "PACKAGE;TIFF")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_AVAHI_CLIENT "PKG;HB_AVAHI_CLIENT;avahi-client")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_GNUSTEP_GIO "PKG;HB_GNUSTEP_GIO;gio-2.0")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_ESPEAK "PKG;HB_ESPEAK;espeak-ng")
set(HOSTBIND_PACKAGE_FIND_PkgConfig_HB_ALSA "PKG;HB_ALSA;alsa")

# Writes <build>/hostbindComponents.cmake and installs it with the package.
function(hostbind_write_package_components)
  get_property(libraries GLOBAL PROPERTY HOSTBIND_INSTALLED_LIBRARIES)
  set(names)
  set(text "# Written by hostbind's build (cmake/HostbindPackage.cmake).\n")
  set(finds)
  foreach(library IN LISTS libraries)
    string(REGEX REPLACE "^hostbind_" "" name ${library})
    list(APPEND names ${name})
    get_target_property(items ${library} INTERFACE_LINK_LIBRARIES)
    if(NOT items)
      set(items "")
    endif()
    # What the build tree's targets alone see (BUILD_TREE_DEPS of
    # cmake/Hostbind.cmake) is no part of the installed library: a shared
    # library carries its private dependencies itself.
    string(REGEX REPLACE "\\$<BUILD_INTERFACE:[^>]*>" "" items "${items}")
    string(REGEX MATCHALL "hostbind(_|::)[a-z_]+" linked "${items}")
    list(TRANSFORM linked REPLACE "^hostbind(_|::)" "")
    list(REMOVE_DUPLICATES linked)
    list(REMOVE_ITEM linked ${name})
    string(REGEX MATCHALL "[A-Za-z0-9_]+::[A-Za-z0-9_]+" imported "${items}")
    set(packages)
    foreach(item IN LISTS imported)
      string(REGEX REPLACE "::.*" "" package "${item}")
      if(package STREQUAL "hostbind")
        # An installed-only name of a hostbind library, already listed.
        continue()
      endif()
      if(package STREQUAL "PkgConfig")
        string(REPLACE "::" "_" package "${item}")
      endif()
      if(NOT DEFINED HOSTBIND_PACKAGE_FIND_${package})
        message(FATAL_ERROR "${library} links ${item}, which the installed package cannot find: "
          "add a line for it to cmake/HostbindPackage.cmake")
      endif()
      list(APPEND packages ${package})
      list(APPEND finds ${package})
    endforeach()
    list(REMOVE_DUPLICATES packages)
    string(APPEND text "set(_hostbind_${name}_LIBRARIES \"${linked}\")\n")
    string(APPEND text "set(_hostbind_${name}_PACKAGES \"${packages}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES finds)
  foreach(package IN LISTS finds)
    string(APPEND text "set(_hostbind_find_${package} \"${HOSTBIND_PACKAGE_FIND_${package}}\")\n")
  endforeach()
  string(APPEND text "set(_hostbind_LIBRARIES \"${names}\")\n")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/hostbindComponents.cmake CONTENT "${text}" @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/hostbindComponents.cmake DESTINATION ${HOSTBIND_PACKAGE_DIR})
  # What the package runs for a project's own compilers (libobjc's headers
  # for clang).
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/HostbindObjcHeaders.cmake DESTINATION ${HOSTBIND_PACKAGE_DIR})
  # The find modules of packages that have no package files of their own.
  if("cctz" IN_LIST finds)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/Findcctz.cmake DESTINATION ${HOSTBIND_PACKAGE_DIR})
  endif()
endfunction()
