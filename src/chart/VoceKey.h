#pragma once
// The key of a CEE item within a year; a level's own item carries 0 in the levels below.
#include <QHashFunctions>
#include <QString>
#include <tuple>

namespace fer {

struct VoceKey {
    qint16 sezione = 0; // 1 Attivo, 2 Passivo, 3 Conto Economico
    QString titolo;
    qint16 sotto_titolo = 0;
    qint16 progressivo = 0;
    qint16 sub_progressivo = 0;

    bool operator==(const VoceKey& o) const {
        return sezione == o.sezione && titolo == o.titolo && sotto_titolo == o.sotto_titolo &&
               progressivo == o.progressivo && sub_progressivo == o.sub_progressivo;
    }
    // The key as one text, as the notes tables keep the item a row was built from:
    // "sezione titolo sotto_titolo progressivo sub_progressivo" ("1 C 3 6 0").
    QString text() const {
        return QStringLiteral("%1 %2 %3 %4 %5").arg(sezione).arg(titolo).arg(sotto_titolo).arg(progressivo).arg(
            sub_progressivo);
    }
    // Key order: sezione, titolo, sotto_titolo, progressivo, sub_progressivo.
    bool operator<(const VoceKey& o) const {
        if (sezione != o.sezione) return sezione < o.sezione;
        if (titolo != o.titolo) return titolo < o.titolo;
        return std::tie(sotto_titolo, progressivo, sub_progressivo) <
               std::tie(o.sotto_titolo, o.progressivo, o.sub_progressivo);
    }
};

inline size_t qHash(const VoceKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.sezione, k.titolo, k.sotto_titolo, k.progressivo, k.sub_progressivo);
}

} // namespace fer
