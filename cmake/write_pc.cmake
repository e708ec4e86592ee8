# Writes zil.pc at install time for the prefix of that install. Set by the
# caller: ZIL_PC_OUTPUT, ZIL_PC_TEMPLATE, ZIL_PC_PREFIX, ZIL_PC_LIBDIR and
# ZIL_PC_INCLUDEDIR (relative to the prefix or absolute), ZIL_PC_VERSION,
# ZIL_PC_DESCRIPTION, ZIL_PC_LIBRARY (the library's file name).
foreach(dir LIBDIR INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${ZIL_PC_${dir}}")
    set(ZIL_PC_${dir} "\${prefix}/${ZIL_PC_${dir}}")
  endif()
endforeach()
configure_file("${ZIL_PC_TEMPLATE}" "${ZIL_PC_OUTPUT}" @ONLY)
