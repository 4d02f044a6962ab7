# Sanitizers apply to every target, generated code included: a memory fault in
# a parser we call is as much our problem as one in our own code.
if(LIBRARIAN_SANITIZE AND LIBRARIAN_TSAN)
  message(FATAL_ERROR "LIBRARIAN_SANITIZE and LIBRARIAN_TSAN cannot be combined")
endif()

if(LIBRARIAN_FUZZ)
  # fuzz/ instruments our own libraries and its targets itself; generated
  # schemas and build tools stay plain, which keeps the fuzz build short.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LIBRARIAN_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  if(LIBRARIAN_SANITIZE OR LIBRARIAN_TSAN)
    message(FATAL_ERROR "LIBRARIAN_FUZZ brings its own sanitizers")
  endif()
  # Build tools link the instrumented libraries too.
  add_link_options(-fsanitize=address,undefined)
elseif(LIBRARIAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(LIBRARIAN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Sanitized trees are test trees, and every test program links the whole
# stack with the sanitizers' data and full debug information: gigabytes.
# Compressed debug sections (debuggers and the sanitizers' symbolizer read
# them as they are) and position-dependent programs (no run-time relocation
# for each of UBSan's descriptors) take about a third off.
if(LIBRARIAN_SANITIZE OR LIBRARIAN_TSAN)
  add_compile_options(-gz)
  add_link_options(-gz $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
