# zelencrypt.pc, written when installing: its prefix is the one installed to (`cmake --install
# --prefix` and DESTDIR included), as a plain absolute path. pkg-config compares the -I and -L
# paths with its system directories as text, so only such a path lets it leave out
# -I/usr/include and -L/usr/lib/<multiarch> for a /usr install. A ${pcfiledir}/../.. prefix
# would survive moving the tree, but pkg-config never normalises it and prints every path;
# a moved <prefix>/lib/pkgconfig tree is found again with `pkg-config --define-prefix` (the
# default on Windows).
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZEL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZEL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# Two passes: this one fills in all but the prefix, which stays @ZEL_PC_PREFIX@ for the
# install-time pass below.
set(ZEL_PC_PREFIX "@ZEL_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelencrypt.pc.in ${PROJECT_BINARY_DIR}/zelencrypt.pc.in @ONLY)
install(CODE "
  # The prefix as pkg-config's system directories are written: absolute (a relative --prefix
  # is taken from the working directory, as the files are), no trailing or doubled slash.
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE ZEL_PC_PREFIX)
  string(REGEX REPLACE \"(.)/+\$\" \"\\\\1\" ZEL_PC_PREFIX \"\${ZEL_PC_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/zelencrypt.pc.in\" \"${PROJECT_BINARY_DIR}/zelencrypt.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/zelencrypt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
