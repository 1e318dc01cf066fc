# The DDL of data/schema embedded in fer_db (platform/db/SchemaDdl.inc), so that the
# program and the tests need no schema files at run time; and the SQLite library that
# fer_db reads declared column types from.
#
# Included from src/CMakeLists.txt after fer_db is defined; also run as a script
# (cmake -P) to write the generated file.
if(CMAKE_SCRIPT_MODE_FILE)
    file(READ ${COMMON} common)
    file(READ ${COMPANY} company)
    file(WRITE ${OUT}.tmp
        "// Generated from data/schema at build time: do not edit.\n"
        "static const char kCommonDdl[] = R\"ferddl(${common})ferddl\";\n"
        "static const char kCompanyDdl[] = R\"ferddl(${company})ferddl\";\n")
    file(RENAME ${OUT}.tmp ${OUT})
    return()
endif()

set(_fer_ddl_dir ${PROJECT_SOURCE_DIR}/data/schema)
set(_fer_ddl_out ${CMAKE_BINARY_DIR}/generated/platform/db/SchemaDdl.inc)
add_custom_command(OUTPUT ${_fer_ddl_out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${_fer_ddl_out} -DCOMMON=${_fer_ddl_dir}/common.sql
            -DCOMPANY=${_fer_ddl_dir}/company.sql -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${_fer_ddl_dir}/common.sql ${_fer_ddl_dir}/company.sql ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Schema DDL embedded in fer_db"
    VERBATIM)
target_sources(fer_db PRIVATE ${_fer_ddl_out})
target_include_directories(fer_db PRIVATE ${CMAKE_BINARY_DIR}/generated)

find_package(SQLite3 REQUIRED)
target_link_libraries(fer_db PUBLIC SQLite::SQLite3)
