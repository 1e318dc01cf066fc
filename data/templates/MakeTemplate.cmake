# Zips one table template: the parts shared by every template (common/) and its own
# (pros<code>/) into pros<code>.dotx, written to a temporary name and renamed.
# cmake -DCOMMON=<dir> -DOWN=<dir> -DSTAGE=<dir> -DOUT=<file> -P MakeTemplate.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${COMMON}/ DESTINATION ${STAGE})
# The template's own parts replace the shared ones of the same name. file(COPY) would skip
# a file whose copy has the same time stamp, as files of a fresh checkout may have.
file(GLOB_RECURSE own_parts RELATIVE ${OWN} ${OWN}/*)
foreach(part IN LISTS own_parts)
    get_filename_component(dir ${STAGE}/${part} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${OWN}/${part} ${STAGE}/${part})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}.tmp --format=zip -- [Content_Types].xml _rels word
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Modello ${OUT} non creato")
endif()
file(RENAME ${OUT}.tmp ${OUT})
