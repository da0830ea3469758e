# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the drawing program into SCRATCH and fails unless every picture it
# writes equals the committed one in ASSETS, byte for byte.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${MAKE_ART} ${SCRATCH} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "skarrow_make_art failed: ${rc}")
endif()
file(GLOB drawn RELATIVE ${SCRATCH} ${SCRATCH}/*)
list(LENGTH drawn count)
if(count EQUAL 0)
  message(FATAL_ERROR "skarrow_make_art wrote nothing")
endif()
foreach(name ${drawn})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${ASSETS}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(SEND_ERROR "${name} differs from the committed picture")
  endif()
endforeach()
