# The fuzzers of the parent's readers run by the test suite, natively (not under Wine): the
# first test builds them with clang++-14 into the build tree and writes their seeds, then each
# runs for a few seconds. The long run is by hand (README, "Fuzzing").
set(fuzz_build "${CMAKE_BINARY_DIR}/fuzz")
add_test(NAME fuzz_build COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/BuildFuzzers.sh" "${CMAKE_SOURCE_DIR}" "${fuzz_build}")
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzzers TIMEOUT 300)
foreach(fuzzer worker_frames archived_records result_archive)
  add_test(NAME fuzz_${fuzzer} COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/RunFuzzer.sh" "${fuzz_build}" ${fuzzer} 20)
  set_tests_properties(fuzz_${fuzzer} PROPERTIES FIXTURES_REQUIRED fuzzers TIMEOUT 120)
endforeach()
