# Passes when the test data folder DIR exists and was there when the build was configured (FOUND).
if(NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "test data not found: looked in ${DIR} (../shared/testdata beside the "
                      "checkout, or the folder KX_TESTDATA_DIR names in the environment or the "
                      "CMake cache); the tests that read it were left out")
endif()
if(NOT FOUND)
  message(FATAL_ERROR "test data appeared in ${DIR} after the build was configured; configure "
                      "again to run the tests that read it")
endif()
