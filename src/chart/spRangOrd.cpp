/*
 * Widens a code by its trailing zeros: 120300000 ends at 120399999, 120000000 at 129999999; others
 * stand alone.
 */
#include "chart/spRangOrd.h"

namespace fer {

void RangOrdi(const QString& conto, QString& dal, QString& al) {
    dal = conto;
    al = conto;
    if (conto.size() < 9 || conto.mid(4, 5) != QLatin1String("00000")) return;
    al = conto.left(4) + QStringLiteral("99999");
    if (al.mid(2, 2) == QLatin1String("00")) al = al.left(2) + QStringLiteral("99") + al.right(5);
}

} // namespace fer
