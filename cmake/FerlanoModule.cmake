# ferlano_module(<target> DIRS <dir>... DEPS <target>...)
# A static library made of every .cpp/.h found in the given folders (searched again at
# every build, so new files need no edit here).
function(ferlano_module target)
    cmake_parse_arguments(FM "" "" "DIRS;DEPS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS FM_DIRS)
        file(GLOB found CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND sources ${found})
    endforeach()
    set(has_cpp FALSE)
    foreach(s IN LISTS sources)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(has_cpp)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} PUBLIC ${FM_DEPS})
    else()
        add_library(${target} INTERFACE ${sources})
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} INTERFACE ${FM_DEPS})
    endif()
endfunction()

# ferlano_tests(<name> DIRS <dir>... DEPS <target>... [GUI])
# One GoogleTest program per folder of tests; every test runs under the offscreen Qt
# platform, with the throwaway PostgreSQL server and the program folder of the test run
# (tests/CMakeLists.txt). A test's time limit only ends one that hangs: on a busy computer,
# LibreOffice's conversions of a test can take minutes (tests/support/OfficeWait.h).
function(ferlano_tests name)
    cmake_parse_arguments(FT "" "" "DIRS;DEPS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS FT_DIRS)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${FT_DEPS} ferlano_testsupport GTest::gtest GTest::gmock)
    # The environment goes through the executor, so that it holds for the listing of the
    # tests as well as for their runs (a list given to ENVIRONMENT through the discovery
    # would keep its first item only).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "env;QT_QPA_PLATFORM=offscreen;FERLANO_HOME=${FERLANO_TEST_HOME};FERLANO_TEST_PG_FILE=${CMAKE_BINARY_DIR}/pg/conninfo")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            FIXTURES_REQUIRED testrun
            TIMEOUT 1800)
endfunction()
