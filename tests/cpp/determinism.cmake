# Runs the determinism driver twice, in two processes that expand the items in
# opposite orders with different heaps, and fails unless both outputs are
# byte for byte the same.
foreach(var DRIVER CORPUS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "determinism.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(COMMAND ${DRIVER} ${CORPUS} ${OUT}.first RESULT_VARIABLE first)
execute_process(COMMAND ${DRIVER} ${CORPUS} ${OUT}.second --reverse --noise RESULT_VARIABLE second)
if(NOT first EQUAL 0 OR NOT second EQUAL 0)
  message(FATAL_ERROR "the driver failed: ${first} / ${second}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}.first ${OUT}.second RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "two runs over the same items gave different output: ${OUT}.first ${OUT}.second")
endif()
message(STATUS "both runs gave identical output")
