# Debian's build flags, as dpkg-buildflags gives them to a package built on this system, with all
# of its hardening on (DEB_BUILD_MAINT_OPTIONS=hardening=+all, to which the caller's own options
# are added). On Debian 12 these are -D_FORTIFY_SOURCE=2, -fstack-protector-strong, format-string
# checks, read-only relocations and immediate binding (-z relro -z now); the compiler makes
# position-independent executables by default. The source folder is mapped to "." in debug
# information and file names (-ffile-prefix-map), so that the folder a package is built in leaves
# no trace in it.
find_program(FRAGMETTO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT FRAGMETTO_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "FRAGMETTO_DEBIAN_BUILD_FLAGS needs dpkg-buildflags: apt-get install dpkg-dev")
endif()

block(SCOPE_FOR VARIABLES PROPAGATE CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${FRAGMETTO_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE ${kind}
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The preprocessor's flags (_FORTIFY_SOURCE, -Wdate-time) go with the compiler's, as debhelper does.
string(APPEND CMAKE_CXX_FLAGS " ${CPPFLAGS} ${CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${LDFLAGS}")
message(STATUS "Debian's build flags: ${CPPFLAGS} ${CXXFLAGS}; linking: ${LDFLAGS}")
endblock()
