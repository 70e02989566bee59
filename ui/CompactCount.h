#pragma once

#include <QString>

#include <cstddef>

// A count in at most four characters or so: exact below 10,000, else 12.3K, 669K, 2.04M. For
// places too small for the exact number; the exact one goes in a tooltip or description.
QString compactCount(std::size_t n);
