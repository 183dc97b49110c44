# The unit, headless and contract (headless backend) tests once more, built by clang with AddressSanitizer, LeakSanitizer
# and UndefinedBehaviorSanitizer in a tree of their own (build/sanitized, configured with
# ZELKIT_SANITIZE). That tree also builds the fuzzers that drive the windows. Its tests run
# from here, one CTest test per label, and fail on any sanitizer report.
find_program(ZELKIT_CLANGXX NAMES clang++ clang++-14)
if(NOT ZELKIT_CLANGXX)
  message(STATUS "clang++ not found: no sanitized tests")
  return()
endif()

include(ExternalProject)
set(ZELKIT_SANITIZED_DIR ${CMAKE_BINARY_DIR}/sanitized)
ExternalProject_Add(sanitized
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${ZELKIT_SANITIZED_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DZELKIT_SANITIZE=ON
             -DCMAKE_CXX_COMPILER=${ZELKIT_CLANGXX}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  CMAKE_CACHE_ARGS -DCMAKE_BUILD_TYPE:STRING=Debug -DCMAKE_CXX_FLAGS_DEBUG:STRING=-g\ -O1
  BUILD_ALWAYS ON  # its own ninja decides what is out of date
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

foreach(label unit headless contract)
  add_test(NAME sanitized.${label}
           COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${ZELKIT_SANITIZED_DIR} -L ${label}
                   --output-on-failure --no-tests=error)
  set_tests_properties(sanitized.${label} PROPERTIES LABELS "${label};sanitized" TIMEOUT 900)
endforeach()
