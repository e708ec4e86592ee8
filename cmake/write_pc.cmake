# Writes zil.pc at install time for the prefix of that install. Set by the
# caller: ZIL_PC_OUTPUT, ZIL_PC_TEMPLATE, ZIL_PC_PREFIX, ZIL_PC_LIBDIR,
# ZIL_PC_INCLUDEDIR and ZIL_PC_DOCDIR (relative to the prefix or absolute),
# ZIL_PC_VERSION, ZIL_PC_DESCRIPTION, ZIL_PC_LIBRARY (the library's file
# name). Directories below the prefix are written as ${prefix}/..., so that a
# prefix moved after installation still works (pkg-config --define-prefix).
foreach(dir LIBDIR INCLUDEDIR DOCDIR)
  if(NOT IS_ABSOLUTE "${ZIL_PC_${dir}}")
    set(ZIL_PC_${dir} "\${prefix}/${ZIL_PC_${dir}}")
  else()
    string(LENGTH "${ZIL_PC_PREFIX}/" prefix_length)
    string(SUBSTRING "${ZIL_PC_${dir}}" 0 ${prefix_length} head)
    if(head STREQUAL "${ZIL_PC_PREFIX}/")
      string(SUBSTRING "${ZIL_PC_${dir}}" ${prefix_length} -1 tail)
      set(ZIL_PC_${dir} "\${prefix}/${tail}")
    endif()
  endif()
endforeach()
configure_file("${ZIL_PC_TEMPLATE}" "${ZIL_PC_OUTPUT}" @ONLY)
