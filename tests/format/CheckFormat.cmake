# Runs clang-format in check mode over the project's C++ sources; any file
# that it would change fails the test and is named in the output.
set(folders ui store assets app game1 game2 submit server fuzz tests bench)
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
