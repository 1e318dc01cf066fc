// Writes the empty database templates of the program folder: ditt000.db (a company)
// and comune.db (the common database), each with every table of its schema.
// Usage: ferlano_mkdb <folder>
#include "types/AppError.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// Built under a temporary name and renamed, so that a failed run leaves no half file.
void writeTemplate(const QString& path, fer::db::SchemaKind kind) {
    const QString tmp = path + QStringLiteral(".tmp");
    for (const QString& f : {tmp, tmp + QStringLiteral("-wal"), tmp + QStringLiteral("-shm")}) QFile::remove(f);
    {
        fer::db::ConnectionParams p;
        p.mode = fer::db::ArchiveMode::Local;
        p.sqliteFile = tmp;
        p.create = true;
        auto c = fer::db::Connection::open(p);
        fer::db::loadSchema(*c, kind);
        c->close();
    }
    QFile::remove(path);
    if (!QFile::rename(tmp, path))
        throw fer::AppError(fer::ErrPathNotFound, QStringLiteral("Impossibile scrivere ") + path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: ferlano_mkdb <cartella>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    try {
        QDir().mkpath(dir.path());
        writeTemplate(dir.filePath(QStringLiteral("ditt000.db")), fer::db::SchemaKind::Company);
        writeTemplate(dir.filePath(QStringLiteral("comune.db")), fer::db::SchemaKind::Common);
    } catch (const fer::AppError& e) {
        std::fprintf(stderr, "ferlano_mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
