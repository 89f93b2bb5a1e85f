# How the whole build is checked beyond its tests: sanitizers (scripts/sanitize), the fuzzing
# build (scripts/fuzz) and warnings as errors. Everything here is compiled into every target of
# the project, so that the modules loaded with dlopen are instrumented like the programs that
# load them.

# --- Warnings -------------------------------------------------------------------------------
# -Wall -Wextra always. -DKORVIMAG_WERROR=ON adds the ones that find real faults in code like
# ours and makes every warning an error: -Wpedantic (what another compiler would refuse),
# -Wshadow (a local hiding a member or an outer variable: the wrong one gets written),
# -Wconversion (sizes and numbers narrowed without a word: a qsizetype put in an int, a double in
# an int16). Qt, libvips, GoogleTest and the other libraries come in through imported targets,
# whose headers are system headers: their warnings are not ours to fix and are never shown.
# To see every warning without stopping at the first file, configure with
# `cmake --compile-no-warning-as-error` (scripts/warnings counts them).
option(KORVIMAG_WERROR "Our own code's warnings (-Wall -Wextra -Wpedantic -Wshadow -Wconversion) are errors" OFF)
add_compile_options(-Wall -Wextra)
if(KORVIMAG_WERROR)
  add_compile_options(-Wpedantic -Wshadow -Wconversion)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()

# --- Sanitizers -----------------------------------------------------------------------------
# -DKORVIMAG_SANITIZER=address: AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
# =thread: ThreadSanitizer, and only the tests that run threads are built (see tests/).
# Any finding ends the program with an error, so that a test that hits one fails.
set(KORVIMAG_SANITIZER "" CACHE STRING "Build everything with a sanitizer: address (with undefined) or thread")
set_property(CACHE KORVIMAG_SANITIZER PROPERTY STRINGS "" address thread)
set(KORV_SANITIZER_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/sanitizers)
set(KORV_SANITIZER_ENV "")

if(KORVIMAG_FUZZ)
  # libFuzzer needs clang. Every target gets the fuzzer's coverage counters and ASan + UBSan, so
  # the code a fuzz target reaches through our static libraries is watched as closely as the
  # target itself; only the fuzz targets link libFuzzer's main (-fsanitize=fuzzer, fuzz/).
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVIMAG_FUZZ needs clang: cmake -DCMAKE_CXX_COMPILER=clang++ ... (scripts/fuzz does this)")
  endif()
  if(KORVIMAG_SANITIZER)
    message(FATAL_ERROR "KORVIMAG_FUZZ brings its own sanitizers; leave KORVIMAG_SANITIZER empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(KORVIMAG_SANITIZER STREQUAL "address")
  # float-cast-overflow is outside gcc's "undefined" set: a double out of an integer's range
  # converted to it is exactly what a lenient number reader can do.
  set(checks address,undefined,float-cast-overflow)
  add_compile_options(-fsanitize=${checks} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=${checks})
  list(APPEND KORV_SANITIZER_ENV
       "ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=2:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:halt_on_error=1"
       "LSAN_OPTIONS=suppressions=${KORV_SANITIZER_SUPPRESSIONS}/lsan.supp:print_suppressions=0"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(KORVIMAG_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
  # Qt, glib, libvips and the codecs are not built with ThreadSanitizer: their own memory accesses
  # are never seen, but what they do through the C library (memcpy, malloc, free) would be, with
  # none of the locks they hand memory over with (futexes, atomics). ignore_noninstrumented_modules
  # leaves those calls out; every access of our own code, callbacks from the libraries included,
  # is still checked.
  list(APPEND KORV_SANITIZER_ENV
       "TSAN_OPTIONS=suppressions=${KORV_SANITIZER_SUPPRESSIONS}/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:print_suppressions=0")
elseif(KORVIMAG_SANITIZER)
  message(FATAL_ERROR "KORVIMAG_SANITIZER is address, thread or empty, not '${KORVIMAG_SANITIZER}'")
endif()

# A module links the sanitizer's runtime itself with gcc (libasan.so, libtsan.so) and leaves
# nothing unresolved. With clang the runtime lives in the program alone and the module's calls
# into it are resolved when it is loaded: -Wl,--no-undefined cannot hold there (korv_add_module).
set(KORV_MODULES_ALLOW_UNDEFINED OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (KORVIMAG_FUZZ OR KORVIMAG_SANITIZER))
  set(KORV_MODULES_ALLOW_UNDEFINED ON)
endif()

# The sanitizer's options for everything that runs the build's programs: the tests (through
# ctest's environment, tests/CMakeLists.txt) and the build itself, which runs each GoogleTest
# program to list its tests (scripts/sanitize sources this file before building).
set(env_file ${CMAKE_BINARY_DIR}/sanitizer-env.sh)
file(WRITE ${env_file} "# Written by CMake: the sanitizer options of this build.\n")
foreach(setting ${KORV_SANITIZER_ENV})
  file(APPEND ${env_file} "export ${setting}\n")
endforeach()
