#pragma once

#include <QVector>

#include <algorithm>

// The timings of one action over repeated runs, in milliseconds.
struct Series
{
    QVector<double> ms;
    // The q-quantile, interpolated between the two nearest runs.
    double quantile(double q) const
    {
        QVector<double> s = ms;
        std::sort(s.begin(), s.end());
        const double pos = q * (s.size() - 1);
        const int i = int(pos);
        return i + 1 < s.size() ? s[i] + (pos - i) * (s[i + 1] - s[i]) : s[i];
    }
    double median() const { return quantile(0.5); }
};
