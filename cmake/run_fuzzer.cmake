# Runs the fuzzer for a bounded time on a fresh working corpus grown from the seeds.
# Arguments: FUZZER, WORK, DICT, SECONDS and SEEDS (read-only corpus folders separated by "|").
string(REPLACE "|" ";" SEEDS "${SEEDS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} ${WORK}/corpus ${SEEDS}
          -max_total_time=${SECONDS} -dict=${DICT} -timeout=10 -rss_limit_mb=2048
          -artifact_prefix=${WORK}/ -print_final_stats=1
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzzer stopped with ${result}; the failing input is in ${WORK}")
endif()
