// The writer of the NonRealTimeMeta document of professional-disc MPEG-2 HD files: plain
// string building into the parts of a CMP4XMLAtom (CR LF line ends, one TAB per level).
#pragma once

#include <cstdint>
#include <string>

#include "boxes/metadata/xml_atom.h"

namespace mp4box {

// The video parameters the document reads from the track's elementary stream descriptor.
struct NrtVideoParams {
  uint32_t frameRate = 0;         // thousandths of a frame per second
  uint32_t pictureStructure = 0;  // 0 progressive
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t profile = 0;  // 2 is the only profile the format tables accept
  uint32_t level = 0;    // 4 high level, 3 high-1440
  uint32_t bitRate = 0;
  uint32_t aspectFirst = 0;  // aspect-ratio numbers as the descriptor stores them
  uint32_t aspectSecond = 0;
};

// Where the writer takes the current time and the random material numbers from; tests fix
// them. The defaults read the system clock and getrandom.
struct NrtMetaSources {
  int64_t (*now)() = nullptr;                        // seconds since 1970
  bool (*randomBytes)(uint8_t* bytes, size_t count) = nullptr;
};
NrtMetaSources SystemNrtMetaSources();

namespace NrtMeta {

// Keeps the UMID (all zero: generated at Build) and its 64 hex digits.
void Init(CMP4XMLAtom& box, const uint8_t umid[32]);
// lastUpdate = now, a generated UMID when none was given, TargetMaterial, CreationDate (from
// the state's creation time) and RecordingMode. kNoMemory when the random source fails.
int32_t Build(CMP4XMLAtom& box, const NrtMetaSources& sources);
void AppendDuration(CMP4XMLAtom& box, uint32_t frames);
void AppendVideoFormat(CMP4XMLAtom& box, const NrtVideoParams& video);
// Sets the timecode rate from the video and writes the start and end timecodes of the
// state's frames.
void AppendLtcChangeTable(CMP4XMLAtom& box, const NrtVideoParams& video);
void AppendAudioFormat(CMP4XMLAtom& box, uint32_t channels);

// The eight hex digits of the timecode of frame `frame` under the state's timecode settings.
std::string TimecodeValue(const NrtMetaState& state, uint32_t frame);
// "YYYY-MM-DDThh:mm:ss+hh:mm" in local time with its real offset from UTC.
std::string LocalTimeText(int64_t seconds);

}  // namespace NrtMeta
}  // namespace mp4box
