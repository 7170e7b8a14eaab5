# What `cmake --install` and the packages carry. Linux: the module where
# hosts look (lib/lxvst), the command line, its manual page and the docs.
# Linux also installs the LV2 bundle (lib/lv2/vantrel.lv2) and the VST3
# bundles (lib/vst3, where VST3 hosts look).
# Windows: the DLL and the HTML manual side by side, as the Help button
# expects. Other plug-in formats add their own install() lines here.
if(NOT WIN32)
  set(VANTREL_DOC_DIR share/doc/vantrel)
  install(TARGETS vantrel_module vantrel_decoder_module LIBRARY DESTINATION lib/lxvst)
  install(TARGETS vantrel RUNTIME DESTINATION bin)
  install(FILES ${VANTREL_MAN_PAGE} DESTINATION share/man/man1)
  install(FILES ${VANTREL_MANUAL_HTML} DESTINATION ${VANTREL_DOC_DIR})
  # The user's README: where things went and how to start; the repository's README is for developers too.
  install(FILES packaging/README-linux.txt RENAME README DESTINATION ${VANTREL_DOC_DIR})
  install(FILES LICENSE DESTINATION ${VANTREL_DOC_DIR} RENAME copyright)
  install(FILES ${VANTREL_CHANGELOG} DESTINATION ${VANTREL_DOC_DIR})
  # The manual registered with doc-base, so documentation browsers list it.
  install(FILES packaging/vantrel.doc-base RENAME vantrel DESTINATION share/doc-base)
  # The LV2 bundle where LV2 hosts look; its binaries are stripped in the package like the rest.
  install(TARGETS vantrel_lv2 vantrel_lv2_ui LIBRARY DESTINATION lib/lv2/vantrel.lv2)
  install(FILES ${VANTREL_LV2_TTL} DESTINATION lib/lv2/vantrel.lv2)
  install(TARGETS vantrel_decoder_lv2 LIBRARY DESTINATION lib/lv2/vantrel-decoder.lv2)
  install(FILES ${VANTREL_LV2_DECODER_TTL} DESTINATION lib/lv2/vantrel-decoder.lv2)
  install(TARGETS vantrel_vst3_encoder LIBRARY DESTINATION lib/vst3/Vantrel.vst3/Contents/x86_64-linux)
  install(TARGETS vantrel_vst3_decoder LIBRARY DESTINATION lib/vst3/VantrelDecoder.vst3/Contents/x86_64-linux)
else()
  # One folder per bitness, each with the manual beside its DLLs (Help opens
  # it there); the text files with Windows line ends.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VANTREL_BITS_DIR 64-bit)
  else()
    set(VANTREL_BITS_DIR 32-bit)
  endif()
  install(TARGETS vantrel_module vantrel_decoder_module
          RUNTIME DESTINATION ${VANTREL_BITS_DIR} LIBRARY DESTINATION ${VANTREL_BITS_DIR})
  install(FILES ${VANTREL_MANUAL_HTML} DESTINATION ${VANTREL_BITS_DIR})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # The VST3 bundles, whole, for the hosts' Common Files\VST3 folder.
    install(TARGETS vantrel_vst3_encoder RUNTIME DESTINATION VST3/Vantrel.vst3/Contents/x86_64-win
            LIBRARY DESTINATION VST3/Vantrel.vst3/Contents/x86_64-win)
    install(TARGETS vantrel_vst3_decoder RUNTIME DESTINATION VST3/VantrelDecoder.vst3/Contents/x86_64-win
            LIBRARY DESTINATION VST3/VantrelDecoder.vst3/Contents/x86_64-win)
  endif()
  configure_file(packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt COPYONLY)
  file(READ ${PROJECT_BINARY_DIR}/LICENSE.txt licence)
  string(REPLACE "\r\n" "\n" licence "${licence}")
  string(REPLACE "\n" "\r\n" licence "${licence}")
  file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${licence}")
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # The zip holds both bitnesses: the 64-bit build packs the 32-bit one too.
    set(VANTREL_WIN32_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/win32 CACHE PATH "The win32 build the zip takes Vantrel.dll from")
    foreach(file Vantrel.dll VantrelDecoder.dll manual/vantrel.html)
      install(CODE "if(NOT EXISTS \"${VANTREL_WIN32_BUILD_DIR}/${file}\")
        message(FATAL_ERROR \"no ${VANTREL_WIN32_BUILD_DIR}/${file}: build the win32 preset first\")
      endif()")
      install(FILES ${VANTREL_WIN32_BUILD_DIR}/${file} DESTINATION 32-bit)
    endforeach()
  endif()
endif()

# --- packages: cpack in build/linux gives the .deb, in build/win64 the zip ---
if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Brennick)
set(CPACK_PACKAGE_CONTACT "Brennick <support@brennick.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "surround panner and Lt/Rt matrix encoder (LV2, VST3 and VST plug-ins)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian wants stripped binaries; the zip keeps the DLLs as built and tested.
if(NOT WIN32)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vantrel_VERSION_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries linked
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-post-build.cmake)
  # CPack puts the summary in front as the synopsis line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantrel places a two-channel mix among four speaker feeds (left, centre,
right and surround) on a pan pad and folds them into Lt/Rt, a two-channel
matrix surround encoding. This package holds it as an LV2 plug-in
(/usr/lib/lv2), a VST3 plug-in (/usr/lib/vst3) and a Linux VST module
(/usr/lib/lxvst), which hosts such as Ardour find there, the matrix decoder
beside it in every format for
monitoring the Lt/Rt result as LCRS, 5.1, stereo or mono, and vantrel, a
command line that runs the same plug-in on sound files and checks a
delivery's loudness, peaks and mono compatibility.")
  # The panel's Help button opens the manual with xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vantrel-${PROJECT_VERSION}-windows)
  # Unpacked, the zip makes one folder of that name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)
