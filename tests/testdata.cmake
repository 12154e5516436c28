# Passes when the test data folder DIR exists; says where it was looked for, with the marker that
# makes CTest count a skip, when it does not.
if(NOT IS_DIRECTORY "${DIR}")
  message("kx-testdata-missing: no test data in ${DIR} (put it in ../shared/testdata beside the "
          "checkout, or name its folder in KX_TESTDATA_DIR); the tests that read it are skipped")
endif()
