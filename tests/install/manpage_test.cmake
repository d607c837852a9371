# cmake -DMANPAGE=... -DBIN=... [-DCOMPARE=help-texts|long-options] -P manpage_test.cmake
#
# Lints the manual page (mandoc at its strictest level, style, else groff)
# and checks it against the program's usage text, so the two cannot drift
# apart: with help-texts (the default, for sealwright's flag listing on
# standard error) every help text appears in the page verbatim; with
# long-options (for a getopt_long program's --help on standard output)
# every long option the usage names has an entry or mention as .Fl.

find_program(MANDOC mandoc)
find_program(GROFF groff)
if(MANDOC)
  execute_process(COMMAND "${MANDOC}" -T lint -W style "${MANPAGE}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # Whether a page named by .Xr is installed, and in mandoc's database, is a
  # fact about this machine, not about the page: those notes are dropped.
  # mandoc exits non-zero when it has notes at the level asked for, so the
  # lint passes when no other note is left.
  string(REGEX REPLACE "[^\n]*(mandoc\\.db lacks|referenced manual not found)[^\n]*\n?" ""
         err "${err}")
  string(REGEX REPLACE "[^\n]*(mandoc\\.db lacks|referenced manual not found)[^\n]*\n?" ""
         out "${out}")
  if("${out}${err}" STREQUAL "")
    set(rc 0)
  endif()
elseif(GROFF)
  execute_process(COMMAND "${GROFF}" -ww -mandoc -z "${MANPAGE}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  set(skip_lint TRUE)
endif()
if(NOT skip_lint AND (NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL ""))
  message(FATAL_ERROR "manual page lint (${rc}):\n${out}${err}")
endif()

if(COMPARE STREQUAL "long-options")
  execute_process(COMMAND "${BIN}" --help RESULT_VARIABLE rc OUTPUT_VARIABLE usage ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${BIN} --help exited with ${rc}")
  endif()
  file(READ "${MANPAGE}" page)
  string(REPLACE "\n" " " page " ${page} ")
  string(REGEX MATCHALL "--[a-z][a-z0-9-]*" options "${usage}")
  list(REMOVE_DUPLICATES options)
  if(NOT options)
    message(FATAL_ERROR "no long option in the usage text:\n${usage}")
  endif()
  foreach(option IN LISTS options)
    # mdoc writes --key-id as ".Fl \-key\-id", the dashes escaped.
    string(SUBSTRING "${option}" 1 -1 name)
    string(REPLACE "-" "\\-" name "${name}")
    string(FIND "${page}" " Fl ${name} " at)
    if(at EQUAL -1)
      message(FATAL_ERROR "long option missing from the manual page: ${option}")
    endif()
  endforeach()
else()
  execute_process(COMMAND "${BIN}" -h RESULT_VARIABLE rc ERROR_VARIABLE usage OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sealwright -h exited with ${rc}")
  endif()
  # A help text may run over two source lines; compare with line ends as blanks.
  file(READ "${MANPAGE}" page)
  string(REPLACE "\n" " " page " ${page} ")
  # Each help text stands after the tab of its listing entry.
  string(REGEX MATCHALL "\t[^\n]+" helps "${usage}")
  list(LENGTH helps count)
  if(NOT count EQUAL 9)
    message(FATAL_ERROR "expected 9 help texts in the usage listing, found ${count}:\n${usage}")
  endif()
  foreach(help IN LISTS helps)
    string(SUBSTRING "${help}" 1 -1 help)
    string(FIND "${page}" " ${help} " at)
    if(at EQUAL -1)
      message(FATAL_ERROR "help text missing from the manual page: ${help}")
    endif()
  endforeach()
endif()

if(skip_lint)
  message("neither mandoc nor groff found; manual page not linted")
endif()
