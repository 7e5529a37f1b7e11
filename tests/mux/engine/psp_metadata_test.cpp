// Device rules of handheld-player output: the audio bitrate caps and the time-zone offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "mux/engine/psp_metadata.h"

namespace {

// Sets TZ for the scope of a test and puts the previous value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(PspRules, ZoneOffsetIsTheTrueOffsetInMinutes) {
  constexpr int64_t k2330Utc = 1700004600 - 1700004600 % 86400 + 23 * 3600 + 30 * 60;
  const struct {
    const char* zone;  // POSIX form: the sign is west of UTC
    int16_t minutes;
  } cases[] = {{"UTC0", 0}, {"CET-1", 60}, {"EST5", -300}, {"IST-5:30", 330}, {"NPT-5:45", 345}};
  for (const auto& c : cases) {
    ZoneScope scope(c.zone);
    EXPECT_EQ(mp4mux::LocalZoneMinutes(k2330Utc), c.minutes) << c.zone << ": local date differs from UTC's";
    EXPECT_EQ(mp4mux::LocalZoneMinutes(k2330Utc - 23 * 3600), c.minutes) << c.zone << " at 00:30";
  }
}

TEST(PspRules, AudioBitrateCapsByChannels) {
  EXPECT_EQ(mp4mux::PspAudioBitrateCap(2), 128000u);
  EXPECT_EQ(mp4mux::PspAudioBitrateCap(1), 64000u);
  EXPECT_EQ(mp4mux::PspAudioBitrateCap(6), 0u);
}

}  // namespace
