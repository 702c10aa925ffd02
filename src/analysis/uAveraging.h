#pragma once
// Vector statistics of the averaged complex: mean and deviation of a window and the Pearson
// correlation matrix of equal-length windows. The averaging itself is in TChSSAnalyser
// (uChSSAnalyser.h). Nothing here raises; empty input gives neutral output.
#include <vector>

#include "kv_types.h"

namespace kv {

struct TMeanStDev {
  double Mean = 0;
  double StdDev = 0;  // sample standard deviation (divisor n - 1); 0 for fewer than 2 values
};

TMeanStDev VecMeanStDev(const TSmintV& values);
// Sample standard deviation (divisor n - 1); 0 for fewer than 2 values.
double StdDev(const TSingleV& values);

// Square matrix, rows first.
using TCorrMatrix = std::vector<std::vector<double>>;

// Pearson correlations of windows of equal length L: R[i][j] = sum((x_i - m_i)(x_j - m_j)) /
// (L - 1) / (s_j * s_i) for j <= i; the upper half is a mirror of it, or 0 when lowerOnly. A pair
// in which a window is flat (s = 0, the diagonal included) correlates 0. Windows of different
// lengths or shorter than 2 samples give an empty matrix.
void GetCorrelationMatrix(const std::vector<TSmintV>& windows, bool lowerOnly, TCorrMatrix& out);

}  // namespace kv
