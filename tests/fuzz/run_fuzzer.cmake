# Runs one fuzzer for a bounded time on a fresh copy of its corpus, so that the
# inputs it finds and any crash file stay in the build tree.
#   cmake -DFUZZER=path -DCORPUS=dir -DWORK_DIR=dir -DSECONDS=n -P run_fuzzer.cmake
foreach(var FUZZER CORPUS WORK_DIR SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzzer.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/artifacts")
file(COPY "${CORPUS}/" DESTINATION "${WORK_DIR}/corpus")

execute_process(
  COMMAND "${FUZZER}"
          -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10
          -print_final_stats=1
          "-artifact_prefix=${WORK_DIR}/artifacts/"
          "${WORK_DIR}/corpus"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result)

if(NOT result EQUAL 0)
  file(GLOB artifacts "${WORK_DIR}/artifacts/*")
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input that fails: ${artifacts}")
endif()
