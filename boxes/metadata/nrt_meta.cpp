/*
 * Formats the pieces of an XML document and stores each in a numbered part of the XML box, so one
 * piece can be replaced without touching the others. The box's state carries what the pieces
 * share: the UMID, creation time, frame range and timecode settings. AppendLtcChangeTable first
 * derives the timecode rate into that state and then formats timecodes from it, so the frame range
 * and drop-frame flag must be set before it runs. Build settles the UMID before it writes the
 * element that quotes it.
 */
#include "boxes/metadata/nrt_meta.h"

#include <sys/random.h>

#include <cstdio>
#include <ctime>

#include "boxes/core/box_status.h"

namespace mp4box {
namespace {

// Pieces begin with their line break and indentation instead of ending with one, so a part that
// stays empty leaves no blank line.
constexpr const char* kLine1 = "\r\n\t";
constexpr const char* kLine2 = "\r\n\t\t";

int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }

bool SystemRandomBytes(uint8_t* bytes, size_t count) {
  size_t got = 0;
  while (got < count) {
    // getrandom may deliver fewer bytes than asked for, so the loop continues behind those
    // received. An error gives up with the buffer possibly part filled.
    const ssize_t n = getrandom(bytes + got, count - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

std::string UmidText(const uint8_t umid[32]) {
  std::string text;
  // Two digits and the terminator that snprintf writes.
  char digits[3];
  for (int i = 0; i < 32; ++i) {
    std::snprintf(digits, sizeof(digits), "%02X", umid[i]);
    text += digits;
  }
  return text;
}

// A SMPTE basic UMID: universal label, length, instance number 0, and a material number of
// four 32-bit values (least significant byte first) spread from 15-bit random values.
bool GenerateUmid(uint8_t umid[32], const NrtMetaSources& sources) {
  static const uint8_t kLabel[16] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                     0x01, 0x01, 0x0D, 0x43, 0x13, 0x00, 0x00, 0x00};
  uint8_t random[8];
  // The random bytes are drawn before `umid` is touched, so a failure leaves it unchanged.
  if (!sources.randomBytes || !sources.randomBytes(random, sizeof(random))) return false;
  for (int i = 0; i < 16; ++i) umid[i] = kLabel[i];
  for (int k = 0; k < 4; ++k) {
    const uint64_t r = (uint64_t(random[2 * k]) << 8 | random[2 * k + 1]) & 0x7FFF;
    // Maps 0..32767 to 1..65534: r = 0 gives 1 and r = 32767 gives 65533 + 1. A group is therefore
    // never zero.
    const uint64_t value = r * 65535 / 32768 + 1;
    for (int b = 0; b < 4; ++b) umid[16 + 4 * k + b] = static_cast<uint8_t>(value >> (8 * b));
  }
  return true;
}

// Bit rate matters at 1280x720 only, where exactly 18300000 selects the 18.3CBR names. A size and
// level pair without a name, such as 1920x1080 at level 3, falls through to the last return.
const char* VideoCodecName(const NrtVideoParams& v) {
  if (v.profile != 2) return "UNSUPPORTED_FORMAT";
  if (v.width == 1280 && v.height == 720) {
    if (v.level == 4) return v.bitRate == 18300000 ? "MPEG2HD18.3CBR_1280_720_MP@HL" : "MPEG2HD35_1280_720_MP@HL";
    if (v.level == 3) return v.bitRate == 18300000 ? "MPEG2HD18.3CBR_1280_720_MP@H-14" : "MPEG2HD35_1280_720_MP@HL";
  }
  if (v.width == 1440 && v.height == 1080) {
    if (v.level == 4) return "MPEG2HD35_1440_1080_MP@HL";
    if (v.level == 3) return "MPEG2HD25CBR_1440_1080_MP@H-14";
  }
  if (v.width == 1920 && v.height == 1080 && v.level == 4) return "MPEG2HD35_1920_1080_MP@HL";
  return "UNSUPPORTED_FORMAT";
}

// The picture structure counts only at 25000 and 29970, where a non-zero value names the field
// rate: 25000 becomes "50i".
const char* FormatFps(const NrtVideoParams& v) {
  const bool progressive = v.pictureStructure == 0;
  switch (v.frameRate) {
    case 23976: return "23.98p";
    case 25000: return progressive ? "25p" : "50i";
    case 29970: return progressive ? "29.97p" : "59.94i";
    case 50000: return "50p";
    case 59940: return "59.94p";
    default: return "";
  }
}

struct Timecode {
  uint32_t hours, minutes, seconds, frames;
};

// With half steps two frames share a number: at 25 per second frame 50 becomes 25, which is 1
// second 0 frames. `tcFps` must not be zero here; AppendLtcChangeTable sets it to 24, 25 or 30.
Timecode NonDropTimecode(const NrtMetaState& state, uint32_t n) {
  if (state.halfStep) n /= 2;
  const uint32_t fps = state.tcFps;
  const uint32_t total = n / fps;
  return {total / 3600 % 24, total / 60 % 60, total % 60, n % fps};
}

// Numbers 00 and 01 are skipped in every minute except each tenth, so ten minutes hold 18000 - 9 *
// 2 = 17982 frames. The first minute of a block has 1800 frames and the other nine 1798. Frame
// 1800 leaves m = 0 and minute 1, and adding 2 gives 00:01:00 frame 02.
Timecode DropFrameTimecode(const NrtMetaState& state, uint32_t n) {
  if (state.halfStep && state.tcRate == 59940) n /= 2;
  uint32_t minutes = 10 * (n / 17982);
  uint32_t m = n % 17982;
  if (m > 1799) {
    m -= 1800;
    minutes += 1;
    if (m > 1797) {
      // Counts the further whole minutes of 1798 frames. Frame 3598 arrives with m = 1798, so k =
      // 1 and the result is 00:02:00 frame 02.
      const uint32_t k = (m - 1798) / 1798 + 1;
      m -= 1798 * k;
      minutes += k;
    }
    m += 2;
  }
  return {minutes / 60 % 24, minutes % 60, m / 30, m % 30};
}

std::string LtcChange(uint32_t frameCount, const std::string& value, const char* status) {
  return std::string(kLine2) + "<LtcChange frameCount=\"" + std::to_string(frameCount) + "\" value=\"" + value +
         "\" status=\"" + status + "\"/>";
}

}  // namespace

NrtMetaSources SystemNrtMetaSources() { return {SystemNow, SystemRandomBytes}; }

namespace NrtMeta {

// Bytes and text are set together so that they agree; part 9 is the text that Build quotes in
// TargetMaterial.
void Init(CMP4XMLAtom& box, const uint8_t umid[32]) {
  for (int i = 0; i < 32; ++i) box.State().umid[i] = umid[i];
  box.Part(9) = UmidText(umid);
}

int32_t Build(CMP4XMLAtom& box, const NrtMetaSources& sources) {
  NrtMetaState& state = box.State();
  // The text ends with the bracket that closes a start tag, so further attributes of that tag have
  // to come before this part. Without a clock the time is 0.
  box.Part(5) = " lastUpdate=\"" + LocalTimeText(sources.now ? sources.now() : 0) + "\">";
  // The first byte alone decides. A generated UMID begins with 0x06, so a second Build keeps it.
  if (state.umid[0] == 0) {
    uint8_t umid[32];
    if (!GenerateUmid(umid, sources)) return kNoMemory;
    Init(box, umid);
  }
  box.Part(10) = std::string(kLine1) + "<TargetMaterial umidRef=\"" + box.Part(9) + "\"/>";
  box.Part(4) = std::string(kLine1) + "<CreationDate value=\"" + LocalTimeText(state.creationTime) + "\"/>";
  box.Part(11) = std::string(kLine1) + "<RecordingMode type=\"normal\" cacheRec=\"false\"/>";
  return kOk;
}

// Assigns the part, so a later call with a new count replaces the element.
void AppendDuration(CMP4XMLAtom& box, uint32_t frames) {
  box.Part(3) = std::string(kLine1) + "<Duration value=\"" + std::to_string(frames) + "\"/>";
}

void AppendVideoFormat(CMP4XMLAtom& box, const NrtVideoParams& video) {
  box.Part(6) = std::string(kLine1) + "<VideoFormat>" + kLine2 + "<VideoRecPort port=\"OTHERS\"/>" + kLine2 +
                "<VideoFrame videoCodec=\"" + VideoCodecName(video) + "\" formatFps=\"" + FormatFps(video) + "\"/>" +
                kLine2 + "<VideoLayout pixel=\"" + std::to_string(video.width) + "\" numOfVerticalLine=\"" +
                std::to_string(video.height) + "\" aspectRatio=\"" + std::to_string(video.aspectSecond) + ":" +
                std::to_string(video.aspectFirst) + "\"/>" + kLine1 + "</VideoFormat>";
}

// Writes `tcRate`, `tcFps` and `halfStep` into the state, and may clear `dropFrame`, before
// TimecodeValue reads them.
void AppendLtcChangeTable(CMP4XMLAtom& box, const NrtVideoParams& video) {
  NrtMetaState& state = box.State();
  state.tcRate = video.frameRate;
  switch (video.frameRate) {
    case 23976: case 24000: state.tcFps = 24; state.halfStep = false; break;
    case 25000: state.tcFps = 25; state.halfStep = false; break;
    case 29970: case 30000: state.tcFps = 30; state.halfStep = false; break;
    case 50000: state.tcFps = 25; state.halfStep = true; break;
    case 59940: case 60000: state.tcFps = 30; state.halfStep = true; break;
    default: state.tcFps = 30; state.halfStep = false; break;
  }
  // Drop-frame counting exists for the NTSC rates only.
  if (video.frameRate != 29970 && video.frameRate != 59940) state.dropFrame = false;
  // Keeps an empty recording from wrapping below zero; 300 frames give 299.
  const uint32_t last = state.frameCount ? state.frameCount - 1 : 0;
  box.Part(8) = std::string(kLine1) + "<LtcChangeTable tcFps=\"" + std::to_string(state.tcFps) + "\" halfStep=\"" +
                (state.halfStep ? "true" : "false") + "\">" +
                LtcChange(0, TimecodeValue(state, state.startFrame), "increment") +
                LtcChange(last, TimecodeValue(state, state.startFrame + last), "end") + kLine1 + "</LtcChangeTable>";
}

void AppendAudioFormat(CMP4XMLAtom& box, uint32_t channels) {
  std::string text = std::string(kLine1) + "<AudioFormat numOfChannel=\"" + std::to_string(channels) + "\">";
  for (uint32_t k = 1; k <= channels; ++k) {
    text += std::string(kLine2) + "<AudioRecPort port=\"OTHERS\" audioCodec=\"LPCM16\" trackDst=\"CH" +
            std::to_string(k) + "\"/>";
  }
  box.Part(7) = text + kLine1 + "</AudioFormat>";
}

// Puts frames first and hours last, tens before units. The tens digits never need all four bits,
// which leaves room for flags: 4 on the frames for drop-frame counting. Frame 1800 at 29970 with
// drop-frame is 00:01:00 frame 02 and gives "42000100".
std::string TimecodeValue(const NrtMetaState& state, uint32_t frame) {
  const Timecode tc = state.dropFrame ? DropFrameTimecode(state, frame) : NonDropTimecode(state, frame);
  // Tells apart the two frames that share a number at high rates. At 59940 without drop-frame,
  // frames 2 and 3 give "01000000" and "01800000"; at 50000 the flag moves to the hours.
  const bool odd = (frame & 1) != 0;
  const uint32_t digits[8] = {tc.frames / 10 + (state.dropFrame ? 4u : 0u),
                              tc.frames % 10,
                              tc.seconds / 10 + (odd && state.tcRate > 50000 ? 8u : 0u),
                              tc.seconds % 10,
                              tc.minutes / 10,
                              tc.minutes % 10,
                              tc.hours / 10 + (odd && state.tcRate == 50000 ? 8u : 0u),
                              tc.hours % 10};
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint32_t digit : digits) text += kHex[digit & 15];
  return text;
}

std::string LocalTimeText(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&value, &local)) return "1970-01-01T00:00:00+00:00";
  const long offset = local.tm_gmtoff;
  // The sign is split off before dividing, so an offset of -12600 seconds prints as "-03:30" and
  // both fields stay positive.
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof(text), "%4d-%02d-%02dT%02d:%02d:%02d%s%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? "-" : "+",
                magnitude / 3600, magnitude / 60 % 60);
  return text;
}

}  // namespace NrtMeta
}  // namespace mp4box
