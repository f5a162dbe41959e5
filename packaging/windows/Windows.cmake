# The Windows hand-outs, made in a Windows build folder after the build:
#   cpack -G ZIP (or the `package` target): quindova-<version>-win64.zip, a folder with both
#     programs, README.txt and LICENSE.txt, run from wherever it is unpacked;
#   the `setup` target: quindova-<version>-win64-setup.exe, the same files installed by NSIS's
#     makensis for the user alone (quindova.nsi). The setup is a script of our own rather
#     than CPack's NSIS generator: that one installs for all users and edits the PATH through
#     texts that cut long PATHs short.

# Next to the programs, in the zip and in the installed folder; Windows opens .txt files.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(package_name quindova-${PROJECT_VERSION}-win64)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quindova)
set(CPACK_PACKAGE_VENDOR "${QUINDOVA_PUBLISHER}")
set(CPACK_PACKAGE_FILE_NAME ${package_name})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

find_program(QUINDOVA_MAKENSIS makensis)
if(NOT QUINDOVA_MAKENSIS)
  message(STATUS "makensis not found: no `setup` target (Debian's package nsis has it)")
  return()
endif()
string(REPLACE "." ";" parts "${PROJECT_VERSION}.0.0.0")
list(SUBLIST parts 0 4 parts)
list(JOIN parts "." version4)
set(stage ${CMAKE_CURRENT_BINARY_DIR}/setup-files)
set(setup ${CMAKE_BINARY_DIR}/${package_name}-setup.exe)
add_custom_command(
  OUTPUT ${setup}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${stage}
  COMMAND ${QUINDOVA_MAKENSIS} -V2 -NOCD -DVERSION=${PROJECT_VERSION} -DVERSION4=${version4}
          -DSTAGE=${stage} -DICON=${PROJECT_SOURCE_DIR}/ui/win32/quindova.ico
          "-DPUBLISHER=${QUINDOVA_PUBLISHER}" -DHOMEPAGE=${QUINDOVA_HOME_PAGE}
          "-DCOPYRIGHT=${QUINDOVA_COPYRIGHT}" -DOUTFILE=${setup}
          ${CMAKE_CURRENT_LIST_DIR}/quindova.nsi
  DEPENDS quindova quindova-batch ${CMAKE_CURRENT_LIST_DIR}/quindova.nsi
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Making the setup program ${package_name}-setup.exe"
  VERBATIM)
add_custom_target(setup DEPENDS ${setup})
