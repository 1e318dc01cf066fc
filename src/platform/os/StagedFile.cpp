#include "platform/os/StagedFile.h"

#include "platform/os/SharedMode.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace fer::os {
namespace {

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString randomName(int length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    return out;
}

} // namespace

StagedFile::StagedFile(const QString& target, const QString& prefix) : m_target(target) {
    const QFileInfo info(target);
    const QString start = info.absolutePath() + QLatin1Char('/') +
                          (prefix.isEmpty() ? QLatin1Char('.') + info.fileName() + QLatin1Char('.') : prefix);
    // Made as any new file of the user's (open(2) with 0666 and the umask), never taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_file.setFileName(start + randomName(6));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_temp = m_file.fileName();
            shareWithFolderGroup(m_file.handle(), info.absolutePath());
            return;
        }
        if (!m_file.exists()) break;
    }
    m_error = m_file.errorString();
}

StagedFile::~StagedFile() {
    if (m_temp.isEmpty() || m_published) return;
    m_file.close();
    QFile::remove(m_temp);
}

bool StagedFile::write(const QByteArray& bytes) {
    if (m_file.write(bytes) == bytes.size()) return true;
    m_error = m_file.errorString();
    return false;
}

bool StagedFile::close() {
    if (m_temp.isEmpty()) return false;
    if (m_file.isOpen()) {
        if (!m_file.flush()) {
            m_error = m_file.errorString();
            return false;
        }
        m_file.close();
    }
    return true;
}

bool StagedFile::publishIfAbsent() {
    if (!close()) return false;
    // rename(2) with "no replace" where the file system has it, a link and an unlink where not.
    QFile temp(m_temp);
    if (!temp.rename(m_target)) {
        m_error =
            QFileInfo(m_target).exists() || QFileInfo(m_target).isSymLink() ? QString() : temp.errorString();
        return false;
    }
    m_published = true;
    return true;
}

QString writeFileWhole(const QString& target, const QByteArray& bytes, const QString& prefix) {
    StagedFile f(target, prefix);
    if (!f.isOpen() || !f.write(bytes) || !f.publish()) return f.error();
    return {};
}

bool StagedFile::publish() {
    if (!close()) return false;
    std::error_code ec;
    std::filesystem::rename(fsPath(m_temp), fsPath(m_target), ec);
    if (ec) {
        m_error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    m_published = true;
    return true;
}

} // namespace fer::os
