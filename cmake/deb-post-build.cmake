# CPack gives any package with a shared object under /usr/lib postinst and
# postrm scripts that run ldconfig. The module in /usr/lib/lxvst is loaded
# by path and needs no ldconfig, and a postrm would keep the package on
# dpkg's books ("rc") after apt-get remove. So the .deb is packed again
# without those two scripts.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  # The compilers' version notes (.comment) are of no use in an installed
  # binary; strip leaves them. The md5sums then follow the files.
  file(GLOB_RECURSE elves ${tree}/usr/bin/* ${tree}/usr/lib/*.so)
  foreach(elf IN LISTS elves)
    execute_process(COMMAND objcopy --remove-section=.comment ${elf} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(f IN LISTS files)
    file(MD5 ${tree}/${f} sum)
    string(APPEND sums "${sum}  ${f}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
