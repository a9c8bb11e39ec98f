# Makes the manual page of rk40913-tool from its own help texts with help2man:
# the top-level --help and --version, and a COMMANDS section holding each
# command's help. Run as: cmake -DTOOL=... -DHELP2MAN=... -DOUT=... -P ManPage.cmake
set(commands build check decode diff site lang)
set(include "${OUT}.h2m")
set(text "[NAME]\nrk40913-tool \\- the RK40913 configurator's core from the command line\n\n[COMMANDS]\n")
foreach(command ${commands})
  execute_process(COMMAND ${TOOL} help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} help ${command} failed")
  endif()
  # roff: a backslash is \e, a line beginning with "." or "'" is protected.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND text "\n[FILES]\n.TP\n.I bash-completion/rk40913-tool\n"
       "completion of commands, options and files for bash (source it, or place it in\n"
       "/usr/share/bash-completion/completions)\n")
file(WRITE "${include}" "${text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --source=RK40913
          --include=${include} --output=${OUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
