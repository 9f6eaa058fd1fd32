// Statistics over edges.
#include "features/edge_statistics.h"

#include <cmath>

namespace {

// Reduces a list of numbers to one double chosen by a numeric code. One template does the work for
// doubles and integers alike, and the caller hands it the function that squares a value, so that
// small integers are squared exactly. The feature form first gathers the stored values at the
// included labels and then goes the same way as a plain list of doubles.
constexpr double kLargest = 1.7976931348623157e308;
constexpr double kHalfLargest = 8.988465674311579e307;

template <typename T, typename Square>
double Statistic(int statistic, const std::vector<T>& values, Square square) {
  switch (statistic) {
    case 1:
    case 2:
    case 3:
    case 4: {
      const bool smallest = statistic == 1 || statistic == 3;
      double running = smallest ? kLargest : (statistic == 2 ? -kLargest : 0.0);
      for (T t : values) {
        const double v = statistic >= 3 ? std::fabs(static_cast<double>(t)) : static_cast<double>(t);
        // A value that is not a number fails either comparison and is passed over.
        if (smallest ? v < running : v > running) running = v;
      }
      return running;
    }
    case 5: {
      double sum = 0.0;
      for (T t : values) {
        const double v = static_cast<double>(t);
        // A sum that would overflow either way has no mean to give.
        if (v > kHalfLargest - sum || v < -kHalfLargest - sum) return kLargest;
        sum += v;
      }
      return sum / static_cast<double>(values.size());  // no values: not a number
    }
    case 6: {
      if (values.size() < 2) return 0.0;
      double sum = 0.0;
      double squares = 0.0;
      for (T t : values) {
        const double v = static_cast<double>(t);
        // The guard is on the square: it is the sum of squares that overflows first.
        if (v * v > kHalfLargest - squares) return kLargest;
        sum += v;
        squares += square(t);
      }
      const double n = static_cast<double>(values.size());
      // For the values 1, 2 and 3 the sum is 6 and the squares add up to 14, so this gives (14 -
      // 36 / 3) / 2 = 1.
      const double variance = (squares - sum * sum / n) / (n - 1.0);
      // Rounding can leave nearly equal values with a tiny negative variance, whose root would not
      // be a number.
      return variance >= 0.0 ? std::sqrt(variance) : 0.0;
    }
    case 7:
    case 8: {
      double sum = 0.0;
      for (T t : values) sum += statistic == 7 ? std::fabs(static_cast<double>(t)) : static_cast<double>(t);
      return sum;
    }
    default: return 0.0;
  }
}

}  // namespace

double ComputeStatisticOfValues(int statistic, const std::vector<double>& values) {
  return Statistic(statistic, values, [](double v) { return v * v; });
}

double ComputeStatisticOfIntegers(int statistic, const std::vector<int64_t>& values) {
  // Squares in integer arithmetic where they fit (labels and sizes always do).
  return Statistic(statistic, values, [](int64_t v) {
    // 3037000499 squared is 9223372030926249001, just inside a signed 64-bit integer; from there
    // on the factors become doubles first, because the integer product could overflow.
    return (v > -3037000499 && v < 3037000499) ? static_cast<double>(v * v)
                                               : static_cast<double>(v) * static_cast<double>(v);
  });
}

double ComputeFeatureStatistic(const EdgeResult& result, int statistic, int feature_index) {
  if (feature_index < 0 || feature_index >= kFeatureSlotCount) return 0.0;
  const auto& column = result.feature_values[static_cast<size_t>(feature_index)];
  std::vector<double> values;
  values.reserve(result.included_labels.size());
  for (int64_t label : result.included_labels) {
    // A label outside the column counts as 0.0 and is not dropped, so it still weighs in a mean or
    // a minimum.
    values.push_back(label >= 0 && label < static_cast<int64_t>(column.size()) ? column[static_cast<size_t>(label)]
                                                                               : 0.0);
  }
  return ComputeStatisticOfValues(statistic, values);
}
