#pragma once
// An Office Open XML package: the parts of a .docx / .dotx zip by name. Read whole at load,
// written whole at save: zipped in memory, then written through a temporary name in the
// target folder (platform/os/StagedFile.h) and renamed over the final one, so that a failed
// save leaves no half-written file under that name, nor a temporary once its writer ended.
// Failures (a missing or damaged file, a disk error) escape as AppError with an Italian text
// (the cause, then the library's or system's words on a line "Dettaglio: ").
//
// A package is read within limits, so that a damaged or hostile file is refused before it
// takes the memory it claims: at most kMaxEntries entries; no entry larger than
// kMaxEntryBytes, no XML part (main text, notes, headers …) larger than kMaxXmlPartBytes,
// and all together no more than kMaxTotalBytes, both as declared and as really read (an
// entry that holds more or less than it declares, or whose check sum does not match, is
// damaged); no entry past kRatioFreeBytes that expands more than kMaxRatio times its
// compressed size, and no package whose entries together do (many entries just under the
// first limit). Documents of the program and of the word processors stay far within them.
// The XML parts are parsed whole (about five times their size in memory): their bound keeps
// a document, and another inserted into it, within a few hundred megabytes; that is
// thousands of pages of text. Images and other binary parts are not parsed and not bound by
// it. Every road that reads a package (a document opened, a template, a document inserted,
// a file checked before it is copied in) goes through these limits, and save() writes
// nothing that they would refuse.
//
// check() reads a package as load() does without holding it: a file that a user brings in
// is known to open, whatever its size, with the memory of a few pieces of it.
#include "platform/os/DiskFault.h"
#include "platform/os/SmallFile.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace fer::doc {

class Package {
public:
    static constexpr long long kMaxEntries = 5000;
    static constexpr long long kMaxEntryBytes = 256LL << 20;
    static constexpr long long kMaxTotalBytes = 512LL << 20;
    static constexpr long long kRatioFreeBytes = 1LL << 20;
    static constexpr long long kMaxRatio = 200;
    static constexpr long long kMaxXmlPartBytes = 32LL << 20;

    // `links`: whether a symbolic link in the file's place is followed, or refused as the
    // file not read.
    static Package load(const QString& path, os::Links links = os::Links::Followed);
    // Reads the package at `path` entry by entry within the same limits, every entry in
    // pieces (its size and check sum checked) and every XML part through a streaming parser,
    // holding no part whole; the main text must have its body. Answers the content types
    // that [Content_Types].xml declares. Throws AppError as load() does, and when a part is
    // no well-formed XML.
    static std::vector<std::string> check(const QString& path);

    bool has(const std::string& name) const { return m_parts.count(name) != 0; }
    // The bytes of a part; throws AppError when the package lacks it.
    const std::string& part(const std::string& name) const;
    void setPart(const std::string& name, std::string data) { m_parts[name] = std::move(data); }
    void remove(const std::string& name) { m_parts.erase(name); }
    std::vector<std::string> names() const;

    // Throws AppError when the document is not in place (the disk refused it: the name holds
    // what it held), or when a part, or the parts together, would pass the limits above
    // (nothing is then written). Answers Placed, or Unsure when the document is in place but
    // the sync of its folder failed (the cause in the outcome's fault).
    os::DiskOutcome save(const QString& path) const;

private:
    QString m_source;
    std::map<std::string, std::string> m_parts;
};

} // namespace fer::doc
