# Writes the gzipped manual page of one program with help2man, from the program's own --help
# and --version.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DDESCRIPTION=... -DINCLUDE=... -DOUTPUT=page.1.gz
#         -P man_page.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)  # the window program needs no display for --help
set(ENV{ASAN_OPTIONS} detect_leaks=0)  # in a sanitizer build only the text matters here

string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
# The C locale with UTF-8, so that the Czech captions quoted in --help stay as they are.
execute_process(
  COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${DESCRIPTION}
          --include=${INCLUDE} --output=${page} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND gzip -9 -n -f ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
