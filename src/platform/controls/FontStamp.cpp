#include "platform/controls/FontStamp.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace fer::controls {
namespace {

// fontconfig's calls used here, looked up in the library Qt loaded (the program does not
// link it).
struct FcCalls {
    void* (*configGetCurrent)() = nullptr;
    void* (*configGetConfigFiles)(void*) = nullptr;
    void* (*configGetFontDirs)(void*) = nullptr;
    const unsigned char* (*strListNext)(void*) = nullptr;
    void (*strListDone)(void*) = nullptr;
    int (*getVersion)() = nullptr;
};

template <typename F> bool lookUp(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

// A file or folder: its path, size and modification time; "-" when it is not there.
QString fileStamp(const char* path) {
    struct stat st {};
    const QString name = QString::fromLocal8Bit(path);
    if (::stat(path, &st) != 0) return name + QStringLiteral(" -");
    return QStringLiteral("%1 %2 %3.%4")
        .arg(name)
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec));
}

// Each path of a fontconfig string list, stamped.
void stampList(const FcCalls& fc, void* list, QStringList& out) {
    if (!list) return;
    while (const unsigned char* path = fc.strListNext(list))
        out << fileStamp(reinterpret_cast<const char*>(path));
    fc.strListDone(list);
}

QString libraryOf(void* lib, const char* symbol) {
    const void* fn = dlsym(lib, symbol);
    return fn ? libraryStamp(fn) : QStringLiteral("%1 -").arg(QLatin1String(symbol));
}

} // namespace

QString libraryStamp(const void* function) {
    Dl_info info{};
    if (!function || !dladdr(function, &info) || !info.dli_fname) return QStringLiteral("-");
    // The real file: the name the library is loaded by is a link to it, named by its version.
    char* real = realpath(info.dli_fname, nullptr);
    const QByteArray file = real ? QByteArray(real) : QByteArray(info.dli_fname);
    free(real);
    return fileStamp(file.constData());
}

QString fontSetUpStamp() {
    void* lib = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return {};
    FcCalls fc;
    const bool all = lookUp(lib, "FcConfigGetCurrent", fc.configGetCurrent) &&
                     lookUp(lib, "FcConfigGetConfigFiles", fc.configGetConfigFiles) &&
                     lookUp(lib, "FcConfigGetFontDirs", fc.configGetFontDirs) &&
                     lookUp(lib, "FcStrListNext", fc.strListNext) &&
                     lookUp(lib, "FcStrListDone", fc.strListDone) &&
                     lookUp(lib, "FcGetVersion", fc.getVersion);
    void* config = all ? fc.configGetCurrent() : nullptr;
    if (!config) {
        dlclose(lib);
        return {};
    }
    QStringList parts{QStringLiteral("fontconfig %1").arg(fc.getVersion())};
    stampList(fc, fc.configGetConfigFiles(config), parts);
    stampList(fc, fc.configGetFontDirs(config), parts);
    parts << libraryOf(lib, "FcInit") << libraryOf(RTLD_DEFAULT, "FT_Init_FreeType")
          << libraryOf(RTLD_DEFAULT, "hb_shape");
    dlclose(lib);
    // What fontconfig, FreeType and Qt's font and screen handling read from the environment
    // (Qt takes the desktop's antialiasing and hinting where the desktop names itself).
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList vars;
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("QT_")) || name.startsWith(QLatin1String("FONTCONFIG")) ||
            name.startsWith(QLatin1String("FC_")) || name.startsWith(QLatin1String("FREETYPE")) ||
            name == QLatin1String("XDG_CURRENT_DESKTOP") || name == QLatin1String("DESKTOP_SESSION") ||
            name == QLatin1String("DISPLAY") || name == QLatin1String("WAYLAND_DISPLAY"))
            vars << name + QLatin1Char('=') + env.value(name);
    vars.sort();
    parts << vars;
    return parts.join(QLatin1Char('\n'));
}

} // namespace fer::controls
