# Zips one table template: the parts shared by every template (common/) and its own
# (pros<code>/) into pros<code>.dotx, written to a temporary name and renamed.
# cmake -DCOMMON=<dir> -DOWN=<dir> -DSTAGE=<dir> -DOUT=<file> -P MakeTemplate.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${COMMON}/ DESTINATION ${STAGE})
file(COPY ${OWN}/ DESTINATION ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}.tmp --format=zip -- [Content_Types].xml _rels word
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Modello ${OUT} non creato")
endif()
file(RENAME ${OUT}.tmp ${OUT})
