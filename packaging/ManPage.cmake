# Makes the manual page of rk40913-tool with help2man: the top-level --help and
# --version, and the include that rk40913-tool-pages makes from the command
# table (a COMMANDS section holding each command's help).
# Run as: cmake -DTOOL=... -DPAGES=... -DHELP2MAN=... -DOUT=... -P ManPage.cmake
set(include "${OUT}.h2m")
execute_process(COMMAND ${PAGES} man-include ${include} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PAGES} man-include failed")
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --source=RK40913
          --include=${include} --output=${OUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
