// Placing again what a table held before its new computation: each entry finds the place of
// its balance item by the item's key, whatever the item's description has become; an entry
// or a place without a key (a row typed by the user, a table stored before its places kept
// their item) goes by description, so that of two places alike the first takes the first
// entry and the second the second.
#include "notes_compute/NotaIntern.h"

#include "chart/VoceKey.h"

namespace fer::nota {

QString chiaveVoce(int sezione, const QString& titolo, const VoceBil& v) {
    return VoceKey{qint16(sezione), titolo, qint16(v.sotto), qint16(v.prog), qint16(v.sub)}.text();
}

QVector<int> colloca(QVector<Posto>& posti, const QVector<DaCollocare>& voci, const RiprendiVoce& riprendi) {
    QVector<int> dove(voci.size(), kNonInBilancio);
    QVector<bool> preso(posti.size(), false);
    auto metti = [&](qsizetype k, int i) {
        dove[k] = i;
        preso[i] = true;
    };
    // By the item: its place, or its place put back.
    for (qsizetype k = 0; k < voci.size(); ++k) {
        const DaCollocare& d = voci[k];
        if (d.voce.isEmpty()) continue;
        int i = 0;
        while (i < posti.size() && !(posti[i].libero && posti[i].voce == d.voce))
            ++i;
        if (i < posti.size()) {
            if (preso[i])
                dove[k] = kGiaCollocata;
            else
                metti(k, i);
            continue;
        }
        if (!riprendi) continue;
        i = riprendi(d);
        if (i < 0) {
            dove[k] = i;
            continue;
        }
        posti.insert(i, Posto{d.voce, d.des, d.blocco, true});
        preso.insert(i, false);
        for (int& x : dove)
            if (x >= i) ++x;
        metti(k, i);
    }
    // By description: under the same heading, then anywhere; never an entry and a place that
    // both stand for an item (two different ones).
    for (const bool stessoBlocco : {true, false})
        for (qsizetype k = 0; k < voci.size(); ++k) {
            const DaCollocare& d = voci[k];
            if (dove[k] != kNonInBilancio) continue;
            for (int i = 0; i < posti.size(); ++i) {
                const Posto& p = posti[i];
                if (!p.libero || preso[i] || p.des != d.des || (stessoBlocco && p.blocco != d.blocco) ||
                    (!p.voce.isEmpty() && !d.voce.isEmpty()))
                    continue;
                metti(k, i);
                break;
            }
        }
    return dove;
}

void avvisoNonCollocati(const QVector<DaCollocare>& voci, const QVector<int>& dove,
                        const QString& intestazione, const QString& titolo) {
    QStringList persi;
    for (qsizetype k = 0; k < voci.size(); ++k) {
        const DaCollocare& d = voci[k];
        QString perche;
        switch (dove[k]) {
        case kNonInBilancio:
            perche = d.voce.isEmpty() ? QStringLiteral("nessuna voce di bilancio con questa descrizione")
                                      : QStringLiteral("la voce non è più nel bilancio");
            break;
        case kSenzaPosto:
            perche = QStringLiteral("il prospetto non ha più posto per la voce");
            break;
        case kGiaCollocata:
            perche = QStringLiteral("la voce ha già i suoi importi");
            break;
        default:
            continue;
        }
        persi << QString(d.des.trimmed()).replace(QLatin1Char('`'), QLatin1Char('\'')) +
                     QStringLiteral(" (") + perche + QStringLiteral("): ") + d.cosa;
    }
    if (!persi.isEmpty())
        avvisa(intestazione + QStringLiteral("\r\n") + persi.join(QStringLiteral("\r\n")), MsgButtons::OKOnly,
               MsgIcon::Information, titolo);
}

} // namespace fer::nota
