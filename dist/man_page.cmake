# Writes the gzipped manual page of one program with help2man, from the program's --help and
# --version. A program whose --version does not answer "NAME VERSION" gets the version from
# the build instead, so the page never depends on it.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... -DDESCRIPTION=...
#         -DINCLUDE=... -DOUTPUT=page.1.gz -P man_page.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)  # the window program needs no display for --help
set(ENV{ASAN_OPTIONS} detect_leaks=0)  # a sanitizer build: only the text matters here

execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE answer RESULT_VARIABLE status
                ERROR_QUIET)
set(version_option)
if(NOT status EQUAL 0 OR NOT answer MATCHES "^${NAME} ${VERSION}\n")
  set(version_option --version-string=${VERSION})
endif()

string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${DESCRIPTION} --include=${INCLUDE}
          ${version_option} --output=${page} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND gzip -9 -n -f ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
