# Regenerates the carried glyphs and compares them with the committed file.
execute_process(COMMAND ${GENERATOR} ${FRESH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "canvas_glyphs_generator failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the canvas font paints other glyphs than ${COMMITTED} carries; "
                      "if the font package changed, regenerate it: canvas_glyphs_generator ${COMMITTED}")
endif()
