# The latest release as packaging/changelog (Debian's format) records it: its version, which must
# be the project's, its day and its maintainer. The day goes into the AppStream file and the manual
# page, so two builds of one source agree whenever they are made.
#
# Sets FRAGMETTO_RELEASE_DATE (YYYY-MM-DD) and FRAGMETTO_MAINTAINER ("Name <address>").
set(FRAGMETTO_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FRAGMETTO_CHANGELOG})

block(SCOPE_FOR VARIABLES PROPAGATE FRAGMETTO_RELEASE_DATE FRAGMETTO_MAINTAINER)

file(STRINGS ${FRAGMETTO_CHANGELOG} changelog_heading LIMIT_COUNT 1 ENCODING UTF-8)
file(STRINGS ${FRAGMETTO_CHANGELOG} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1 ENCODING UTF-8)

if(NOT changelog_heading MATCHES "^fragmetto \\(([^)]+)\\) ")
  message(FATAL_ERROR "${FRAGMETTO_CHANGELOG}: the first line is no entry heading: '${changelog_heading}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${FRAGMETTO_CHANGELOG} names version ${CMAKE_MATCH_1} last, the project ${PROJECT_VERSION}: "
                      "add an entry for the new version at its top")
endif()

# " -- Name <address>  Thu, 17 Dec 2026 00:00:00 +0000"
if(NOT changelog_trailer MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${FRAGMETTO_CHANGELOG}: the first entry has no trailer line with a date: '${changelog_trailer}'")
endif()
set(FRAGMETTO_MAINTAINER "${CMAKE_MATCH_1}")
set(day ${CMAKE_MATCH_2})
set(month_name ${CMAKE_MATCH_3})
set(year ${CMAKE_MATCH_4})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${month_name}" month)
if(month EQUAL -1)
  message(FATAL_ERROR "${FRAGMETTO_CHANGELOG}: '${month_name}' is no month")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(FRAGMETTO_RELEASE_DATE ${year}-${month}-${day})
endblock()
