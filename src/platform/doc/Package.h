#pragma once
// An Office Open XML package: the parts of a .docx / .dotx zip by name. Read whole at load,
// written whole at save, always to a temporary name in the target folder and then renamed
// over the final one, so that a failed save leaves no half-written file under that name.
// Failures (a missing or damaged file, a disk error) escape as AppError with an Italian text.
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace fer::doc {

class Package {
public:
    static Package load(const QString& path);

    bool has(const std::string& name) const { return m_parts.count(name) != 0; }
    // The bytes of a part; throws AppError when the package lacks it.
    const std::string& part(const std::string& name) const;
    void setPart(const std::string& name, std::string data) { m_parts[name] = std::move(data); }
    void remove(const std::string& name) { m_parts.erase(name); }
    std::vector<std::string> names() const;

    void save(const QString& path) const;

private:
    QString m_source;
    std::map<std::string, std::string> m_parts;
};

} // namespace fer::doc
