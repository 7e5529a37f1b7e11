// What an encryption applier reports for each finished sample: the encrypted bytes, the
// clear/protected byte counts of its sub-samples and the key record it was encrypted with.
// The records are the interface's own, so that host appliers fill the same ones.
#pragma once

#include <cstdint>

#include "mp4mux.h"

using SubSamplePair = drm_subsample_pair;

// A unit information record that starts empty.
struct UnitInfo : drm_unit_info {
  UnitInfo() : drm_unit_info{} {}
};
