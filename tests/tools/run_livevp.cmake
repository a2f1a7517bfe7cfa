# Runs livevp once and checks its exit code and output.
#   -DLIVEVP=<program> -DEMULATOR=<runner or empty> -DARGS=<arguments separated by |> -DEXPECT_RC=<code>
#   -DEXPECT=<regular expression over stdout and stderr> [-DINPUT=<file> -DINPUT_BYTES=<n>]
string(REPLACE "|" ";" ARGS "${ARGS}")
if(INPUT)
  string(REPEAT "x" ${INPUT_BYTES} bytes)
  file(WRITE "${INPUT}" "${bytes}")
endif()
execute_process(COMMAND ${EMULATOR} ${LIVEVP} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "livevp ${ARGS}: exit code ${rc}, expected ${EXPECT_RC}\n${text}")
endif()
if(NOT text MATCHES "${EXPECT}")
  message(FATAL_ERROR "livevp ${ARGS}: output does not match '${EXPECT}':\n${text}")
endif()
