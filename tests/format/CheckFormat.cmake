# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-format in check mode over the project's C++ sources, and checks
# that each opens with its SPDX licence line; any file that it would change,
# or that lacks the line, fails the test and is named in the output.
set(folders ui store assets app game game1 game2 submit server dist fuzz tests bench)
set(files)
foreach(folder ${folders})
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(APPEND files ${found})
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                RESULT_VARIABLE result ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "not formatted with .clang-format:\n${report}")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted")

# Every source says its licence on its first line.
set(untagged)
foreach(file ${files})
  file(STRINGS ${file} first LIMIT_COUNT 1)
  if(NOT first STREQUAL "// SPDX-License-Identifier: GPL-3.0-or-later")
    list(APPEND untagged ${file})
  endif()
endforeach()
if(untagged)
  list(JOIN untagged "\n" untagged)
  message(FATAL_ERROR "no SPDX line at the head of:\n${untagged}")
endif()
