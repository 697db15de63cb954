# SPDX-License-Identifier: MIT
# Runs `TOOL check DIR` and wants exit code 1 with exactly the controller errors below.
execute_process(COMMAND ${TOOL} check ${DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit code ${rc}, wanted 1\n${out}${err}")
endif()
set(f "${DIR}/controllers.json")
set(want
  "${f}:5:5: /clips/Btn: clip 'Btn' (PressButton): no frame label 'off'\n"
  "${f}:6:5: /clips/Box: clip 'Box' (CardboardBox): no child 'hitMc' on frame 2\n"
  "${f}:7:5: /clips/Thing: clip 'Thing' (NoSuchController): unknown controller class\n"
  "${f}:9:5: /clips/Floor: clip 'Floor': child 'spin' (Hazard): prop 'turnStep' must be a number of degrees, got 'fast'\n")
string(JOIN "" want ${want})
if(NOT err STREQUAL want)
  message(FATAL_ERROR "errors differ\n--- got\n${err}--- wanted\n${want}")
endif()
