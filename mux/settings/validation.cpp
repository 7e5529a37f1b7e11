// Settings validation and mp4MuxChkSettings.
#include "mux/settings/validation.h"

#include <cmath>
#include <limits>

namespace mp4mux {
namespace {

constexpr int32_t kFormatCff = 3;

bool CompatibilityValid(int32_t format_type, int32_t compatibility) {
  // 9 and 11 only describe the DECE common file format.
  if (compatibility == 9 || compatibility == 11) return format_type == kFormatCff;
  // 9 was settled above, so this accepts 0 to 8 and 10, for every format type.
  return compatibility >= 0 && compatibility <= 10;
}

// The double truncated toward zero, held to the int32_t range; NaN becomes 0.
int32_t SaturatedInt(double v) {
  // NaN must go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  // Values at or beyond the limits are clamped because casting an out-of-range double is
  // undefined. So 1e12 gives 2147483647, and 25.9 passes both tests and gives 25.
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}

// Allowed values run from min to max, both included.
struct RangeRule {
  int32_t value;
  int32_t min;
  int32_t max;
  const char* message;  // takes the value as its one %d
};

// Prints through a callback that may be missing.
template <typename... Args>
int32_t Fail(mp4mux_printf_fn err_printf, const char* format, Args... args) {
  // The format and its arguments go to a printf-style callback unchecked, so their types must
  // agree with the conversions in the message.
  if (err_printf != nullptr) err_printf(format, args...);
  return 1;
}

}  // namespace

int32_t ValidateSettings(const mp4_m_settings& s, mp4mux_printf_fn err_printf) {
  // The format type is checked first because the compatibility rules below depend on it.
  if (s.format_type < 0 || s.format_type > kFormatCff) {
    return Fail(err_printf, "M426:Invalid format type (%d)", s.format_type);
  }
  if (!CompatibilityValid(s.format_type, s.stream_compatibility)) {
    return Fail(err_printf, "M427:Invalid stream compatibility setting (%d), range is %d .. %d, or %d",
                s.stream_compatibility, 0, 2, 11);
  }
  // Reached only by values the general check let through: with format type 1, compatibility 4
  // fails here with M430, while 11 has already failed with M427.
  if ((s.format_type == 1 || s.format_type == 2) && s.stream_compatibility != 0) {
    return Fail(err_printf,
                "M430:Invalid stream compatibility setting (%d) for non MP4 muxing, please use 0\n",
                s.stream_compatibility);
  }
  // The order of the rows decides which message is printed when several fields are wrong, since
  // the loop returns at the first failure.
  const RangeRule rules[] = {
      {s.atom_ordering, 0, 1,
       "M435:Invalid atom_ordering setting (%d) for MP4 muxing, please use 0 or 1\n"},
      {s.relaxed_detection, 0, 1,
       "M436:Invalid atom_ordering setting (%d) for MP4 muxing, please use 0 or 1\n"},
      {s.KeepPS, 0, 1, "M437:Invalid KeepPS setting (%d) for MP4 muxing, please use 0 or 1\n"},
      {s.media_time_offset, 0, 2,
       "M439:Invalid media_time_offset setting (%d) for MP4 muxing, please use 0, 1 or 2\n"},
      {s.RemoveFiller, 0, 1,
       "M440:Invalid RemoveFiller setting (%d) for MP4 muxing, please use 0 or 1\n"},
      {s.RemoveSEI, 0, 1, "M441:Invalid RemoveSEI setting (%d) for MP4 muxing, please use 0 or 1\n"},
      {s.SmallAtoms, 0, 1,
       "M442:Invalid SmallAtoms setting (%d) for MP4 muxing, please use 0 or 1\n"},
      {s.aac_backward_compatible, 0, 1,
       "M445:Invalid AAC backward compatible signaling setting (%d) for MP4 muxing, please use 0 "
       "or 1\n"},
      {s.Audio_offset_ms, 0, std::numeric_limits<int32_t>::max(),
       "M444:Invalid Audio_offset_ms setting (%d) for MP4 muxing, please use a value > 0\n"},
  };
  for (const RangeRule& rule : rules) {
    if (rule.value < rule.min || rule.value > rule.max) {
      return Fail(err_printf, rule.message, rule.value);
    }
  }
  // A non-finite timescale is as unusable as a negative one.
  const double timescale = s.InputVideoTimescale;
  // The finite test is needed because NaN and positive infinity would both pass a plain "less than
  // 0" test. Zero is accepted.
  if (!std::isfinite(timescale) || timescale < 0) {
    return Fail(err_printf,
                "M446:Invalid InputVideoTimescale setting (%d) for MP4 muxing, please use a value > "
                "0\n",
                SaturatedInt(timescale));
  }
  return 0;
}

}  // namespace mp4mux

extern "C" MP4MUX_API int32_t mp4MuxChkSettings(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s) {
  mp4mux_printf_fn err_printf = nullptr;
  // Without get_rc, or when it returns null for this name, the checks still run and only the
  // printing is dropped.
  if (get_rc != nullptr) err_printf = reinterpret_cast<mp4mux_printf_fn>(get_rc("err_printf"));
  // A missing record gives 1, the same answer as an invalid one.
  if (s == nullptr) return mp4mux::Fail(err_printf, "M428:Invalid mp4_m_settings parameter");
  return mp4mux::ValidateSettings(*s, err_printf);
}
