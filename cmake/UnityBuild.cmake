# Most of a GUI file's compile time is JUCE's and protobuf's headers, read
# again for every file. With LIBRARIAN_UNITY_BUILD=ON (scripts/test) the
# libraries and test programs named below compile LIBRARIAN_UNITY_BATCH_SIZE
# of their files to a unit, which reads those headers once per batch. Files
# of one target then share a unit: their file-local helpers need names of
# their own. Targets whose files are often changed by several people at once
# are not listed.
option(LIBRARIAN_UNITY_BUILD "Compile the listed targets' sources in batches" OFF)
# Sixteen rather than eight: on two cores that took a quarter off the optimised
# tree's compile time and a tenth off the sanitized one's.
set(LIBRARIAN_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unit in a unity build")

# Files compiled alone all the same: the X11 headers some read define names
# (Window, None, False) that clash with the code around them; one opens a
# namespace of command ids file-wide whose names meet another file's; two name
# the shared test helpers by a namespace that other test files hide.
set(librarian_unity_alone
    src/shell/StrandedInputWatch.cpp src/resources/HeldKeys.cpp
    tests/shell/window/stranded_input_test.cpp
    tests/shell/window/key_answered_box_test.cpp src/mainwindow/MainWindowCommands.cpp
    tests/mainwindow/settings_transfer_test.cpp tests/mainwindow/program_transfer_test.cpp)

# librarian_unity_build(<target>...): batches for the targets that exist.
function(librarian_unity_build)
  if(NOT LIBRARIAN_UNITY_BUILD)
    return()
  endif()
  set(targets)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                                 UNITY_BUILD_BATCH_SIZE ${LIBRARIAN_UNITY_BATCH_SIZE})
      list(APPEND targets ${target})
    endif()
  endforeach()
  list(TRANSFORM librarian_unity_alone PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE alone)
  if(targets)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${targets}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
