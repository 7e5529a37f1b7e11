/*
 * Combines a parsed sequence header with its optional extension into picture size and sample
 * aspect. A valid extension selects the MPEG-2 reading of the aspect code, otherwise the MPEG-1
 * pel ratio is used.
 */
#include "spl/mpeg2/picture_geometry.h"

#include <cmath>
#include <numeric>

namespace SPL_VES {

namespace {

// Reduces h:v and scales it into 16 bits, keeping 1:1 for anything unusable.
void SetSpacing(uint64_t h, uint64_t v, PictureGeometry* geometry) {
  if (h == 0 || v == 0) return;
  const uint64_t divisor = std::gcd(h, v);
  h /= divisor;
  v /= divisor;
  // Halving both sides keeps the ratio nearly the same, and rounding up keeps either side from
  // reaching 0: 100000:3 becomes 50000:2.
  while (h > 0xFFFF || v > 0xFFFF) {
    h = (h + 1) / 2;
    v = (v + 1) / 2;
  }
  geometry->hSpacing = static_cast<uint16_t>(h);
  geometry->vSpacing = static_cast<uint16_t>(v);
}

constexpr double kPelAspectScale = 10000.0;  // the table's precision

}  // namespace

PictureGeometry GeometryOf(const VESSeqHdr& header, const VESSeqExt* extension) {
  PictureGeometry geometry;
  const bool mpeg2 = extension != nullptr && extension->IsValid();
  geometry.width = header.width;
  geometry.height = header.height;
  if (!mpeg2) {
    if (header.pelAspectRatio > 0) {
      // pelAspectRatio is height over width, so it is inverted here: 0.9157 gives 10921:10000.
      SetSpacing(static_cast<uint64_t>(std::lround(kPelAspectScale / header.pelAspectRatio)),
                 static_cast<uint64_t>(kPelAspectScale), &geometry);
    }
    return geometry;
  }
  geometry.width |= uint32_t{extension->horizontal_size_extension} << 12;
  geometry.height |= uint32_t{extension->vertical_size_extension} << 12;
  // Code 3 at 720 × 576 gives 16·576 : 9·720, reduced to 64:45. Other codes keep 1:1.
  if (header.aspect_ratio_information >= 2 && header.aspect_ratio_information <= 4) {
    // Display aspect num:den over a width × height picture: samples are num·height : den·width.
    SetSpacing(uint64_t(header.GetAspectRatioNumerator()) * geometry.height,
               uint64_t(header.GetAspectRatioDenominator()) * geometry.width, &geometry);
  }
  return geometry;
}

}  // namespace SPL_VES
