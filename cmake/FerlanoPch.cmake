# Precompiled headers: the Qt Core and standard library headers that nearly every file of
# the build includes, compiled once (target fer_pch) and reused by every library and
# program. The precompiled header is made with the defines of Qt Core alone, which every
# target has; the other Qt modules' defines (QT_GUI_LIB, ...) appear in no header it holds,
# so GCC takes it for any target (-Winvalid-pch, which CMake adds, warns where it would not).
#
# ferlano_precompiled_headers() is called once, after every target is defined.
set(_fer_pch_headers
    <QString> <QStringList> <QStringView> <QVariant> <QVariantList> <QList> <QVector> <QHash>
    <QMap> <QDate> <QDateTime> <QSharedPointer> <QObject> <QPointer>
    <algorithm> <array> <functional> <memory> <optional> <vector>)

function(_ferlano_targets_of dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _ferlano_targets_of(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(ferlano_precompiled_headers)
    # Written only when missing or changed: a new timestamp at every configure would rebuild it.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fer_pch.cpp CONTENT "// The precompiled headers' own file.\n")
    add_library(fer_pch STATIC ${CMAKE_BINARY_DIR}/fer_pch.cpp)
    target_link_libraries(fer_pch PRIVATE Qt6::Core)
    target_precompile_headers(fer_pch PRIVATE ${_fer_pch_headers})
    _ferlano_targets_of(${PROJECT_SOURCE_DIR} targets)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(t STREQUAL "fer_pch" OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM fer_pch)
    endforeach()
endfunction()
