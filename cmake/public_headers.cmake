# Copies the public C++ headers into OUT/brenmoor254/, as installed programs include them.
# The set is the given ROOTS (paths under SRC) and every header they include, transitively, with
# "quotes"; each such include is rewritten to <brenmoor254/...>, so the copies need no other include
# folder than the one they are installed in. A quoted include that is not a file under SRC is an
# error. Files left over from an earlier set are removed; unchanged copies keep their time stamps.
# Run as: cmake -DSRC=... -DOUT=... -DROOTS=a.h,b.h -DSTAMP=... -P public_headers.cmake
cmake_minimum_required(VERSION 3.20)

string(REPLACE "," ";" todo "${ROOTS}")
set(done "")
while(todo)
  list(POP_FRONT todo rel)
  if(rel IN_LIST done)
    continue()
  endif()
  if(NOT EXISTS "${SRC}/${rel}")
    message(FATAL_ERROR "public header ${rel} is not a file under ${SRC}")
  endif()
  list(APPEND done ${rel})
  file(STRINGS "${SRC}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
    if(NOT EXISTS "${SRC}/${inc}")
      message(FATAL_ERROR "${rel} includes \"${inc}\", which is not a file under ${SRC}")
    endif()
    list(APPEND todo ${inc})
  endforeach()
endwhile()

set(dest "${OUT}/brenmoor254")
foreach(rel IN LISTS done)
  file(READ "${SRC}/${rel}" content)
  string(REGEX REPLACE "#([ \t]*)include([ \t]*)\"([^\"]+)\"" "#\\1include\\2<brenmoor254/\\3>" content "${content}")
  file(WRITE "${dest}/${rel}.new" "${content}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${dest}/${rel}.new" "${dest}/${rel}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${dest}/${rel}.new")
endforeach()

file(GLOB_RECURSE present RELATIVE "${dest}" "${dest}/*")
foreach(rel IN LISTS present)
  if(NOT rel IN_LIST done)
    file(REMOVE "${dest}/${rel}")
  endif()
endforeach()

list(SORT done)
string(REPLACE ";" "\n" listing "${done}")
file(WRITE "${STAMP}" "${listing}\n")
