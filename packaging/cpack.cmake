# Binary packages of the program and its man page: `cpack` in the build
# folder writes a Debian package and a .tar.gz.
set(CPACK_PACKAGE_NAME quv)
set(CPACK_PACKAGE_VENDOR "quv maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "translator of K.O.B. text adventures into a block-structured adventure language")
# Lines of at most 80 characters, as the Debian tools read them.
set(CPACK_PACKAGE_DESCRIPTION
    "quv reads a text adventure written in the K.O.B. adventure language\n(German, one property per line) and writes the same game as source of a\nblock-structured German adventure language, together with its prototype\nfile.")
set(QUV_MAINTAINER "quv maintainers <maintainers@users.noreply.c-seed-a08861a1.example>"
    CACHE STRING "Maintainer field of the packages")
set(CPACK_PACKAGE_CONTACT "${QUV_MAINTAINER}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUV_MAINTAINER}")
# The C and C++ runtime libraries the program links against, with their
# versions, where the Debian tool that finds them is installed.
find_program(QUV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
