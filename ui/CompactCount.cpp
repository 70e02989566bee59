/*
 * Shortens large counts by scaling them to thousands or millions, keeping about three digits.
 */
#include "ui/CompactCount.h"

QString compactCount(std::size_t n) {
    if (n < 10'000) return QString::number(n);
    // From 999,500 on, thousands would round to 1000K; this gives 1.00M instead.
    const bool millions = n >= 999'500;
    const double value = static_cast<double>(n) / (millions ? 1e6 : 1e3);
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QString::number(value, 'f', decimals) + (millions ? QLatin1Char('M') : QLatin1Char('K'));
}
