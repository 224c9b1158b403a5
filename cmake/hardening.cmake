# The Linux build's hardening, as Debian's own packages are built (dpkg-buildflags): fortified C
# library calls (which need -O2), a strong stack protector, relocations read-only and bound at
# start. The build folder's and source folder's paths are mapped away, so two builds of one tree in
# different folders make the same program. Left out of the sanitizer and fuzz builds, whose
# instrumentation replaces these.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TOLVIK_SANITIZE AND NOT TOLVIK_TSAN AND NOT TOLVIK_FUZZ)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options($<$<CONFIG:Release>:-O2> -fstack-protector-strong -Wformat -Werror=format-security
                      "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
