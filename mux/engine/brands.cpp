/*
 * Picks a set of brands and writes it into the file-type box. The output format decides first, and
 * only MP4 output goes on to the mode flags in Mp4Brands. Apply then copies the chosen set into
 * the box.
 */
#include "mux/engine/brands.h"

#include "mux/engine/status.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr uint32_t kPspMinorVersion = 0x012928C0u;

// count tells how many of the four slots are in use. has_minor separates writing a minor version
// of 0 from leaving the box's own value alone.
struct Brands {
  uint32_t major;
  bool has_minor;
  uint32_t minor;
  uint32_t compatible[4];
  size_t count;
};

// Compatible brands go in by list order. The first failure ends the loop, and brands added before
// it stay in the box.
int32_t Apply(mp4box::CMP4FileTypeAtom& ftyp, const Brands& brands) {
  ftyp.SetMajorBrand(brands.major);
  if (brands.has_minor) ftyp.SetMinorVersion(brands.minor);
  for (size_t i = 0; i < brands.count; ++i) {
    const int32_t status = ftyp.AddCompatibleBrand(brands.compatible[i]);
    if (status < 0) return status;
  }
  return 0;
}

// The first matching test wins, so the order is a priority: with both the PSP and the iPod flag
// set, the major brand is MSNV.
Brands Mp4Brands(const mp4_box_settings& s) {
  if (s.bISForSonyPSP) return {FourCC("MSNV"), true, kPspMinorVersion, {FourCC("MSNV"), FourCC("mp42"), FourCC("isom")}, 3};
  if (s.bIsForiPod) return {FourCC("M4V "), true, 1, {FourCC("M4V "), FourCC("mp42"), FourCC("isom")}, 3};
  if (s.bIsISMACompatibility) return {FourCC("mp42"), false, 0, {FourCC("isom"), FourCC("mp42")}, 2};
  if (s.bIsSonyPcm) return {FourCC("mp42"), true, 0, {FourCC("mp42"), 0}, 2};
  if (s.bIsQuickTimeFormat) {
    return {s.timecodeStart != 0 ? FourCC("qt  ") : FourCC("mp42"), false, 0, {FourCC("mp42"), FourCC("mp41")}, 2};
  }
  if (s.bIsFlashFormat || s.compatibilityProfile == 8) return {FourCC("mp42"), false, 0, {FourCC("mp42"), FourCC("isom")}, 2};
  // Gives the same brands as kFormatCff, for a file muxed as plain MP4 with this profile.
  if (s.compatibilityProfile == 10) return {FourCC("ccff"), true, 0, {FourCC("iso6")}, 1};
  return {FourCC("mp42"), false, 0, {FourCC("isom"), FourCC("mp42")}, 2};
}

}  // namespace

int32_t SetBrands(mp4box::CMP4FileTypeAtom& ftyp, mp4_box_settings& settings, int32_t format,
                  uint32_t stream_count, mp4mux_printf_fn err_printf) {
  switch (format) {
    case kFormatMp4:
      if (settings.bISForSonyPSP && stream_count != 2) {
        if (err_printf) err_printf("Error, PSP needs one audio and one video stream as input, reset to standard muxing\n");
        // Must happen before Mp4Brands reads the flag, or the PSP brands would still be chosen.
        // The settings belong to the caller, so the change outlasts this call.
        settings.bISForSonyPSP = 0;
      }
      return Apply(ftyp, Mp4Brands(settings));
    case kFormat3gp:
      return Apply(ftyp, {FourCC("3gp5"), false, 0, {FourCC("isom"), FourCC("3gp4"), FourCC("mp41"), FourCC("mp42")}, 4});
    case kFormatMj2:
      return Apply(ftyp, {FourCC("mjp2"), false, 0, {FourCC("mjp2"), FourCC("mj2s")}, 2});
    case kFormatCff:
      return Apply(ftyp, {FourCC("ccff"), true, 0, {FourCC("iso6")}, 1});
    // An unlisted format counts as success and leaves the box untouched.
    default:
      return 0;
  }
}

}  // namespace mp4mux
