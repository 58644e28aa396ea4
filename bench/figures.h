// Figures of a list of measurements from one run.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// The value at the fraction of the sorted list (0.5 the median, 0.99 the 99th
// percentile); 0 for an empty list.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

inline double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double median(const std::vector<double>& values) { return percentile(values, 0.5); }

// The ratio of each value to the reference at the same place, 0 where that is 0.
inline std::vector<double> ratios(const std::vector<double>& values, const std::vector<double>& references)
{
    std::vector<double> result;
    for (size_t i = 0; i < values.size() && i < references.size(); ++i) {
        result.push_back(references[i] > 0.0 ? values[i] / references[i] : 0.0);
    }
    return result;
}
