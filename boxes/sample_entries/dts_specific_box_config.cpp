// The 'ddts' values of a DTS stream, from one whole frame of it.
#include <cstring>

#include "boxes/core/box_status.h"
#include "boxes/sample_entries/dts_specific_box_atom.h"
#include "spl/dts/dtshd_frame.h"

namespace mp4box {

namespace {

constexpr int32_t kUnparsableFrame = -120;

// Extension bits of an asset's core extension mask.
constexpr uint32_t kXbr = 0x20;
constexpr uint32_t kXxch = 0x40;
constexpr uint32_t kX96 = 0x80;
constexpr uint32_t kLbr = 0x100;
constexpr uint32_t kXll = 0x200;

// The extensions a core frame itself signals.
enum class CoreExtension { kNone, kXch, kX96, kXxch };

// The extension id counts only when the core is valid and its EXT_AUDIO flag is set; other ids are
// treated as no extension.
CoreExtension CoreExtensionOf(const SPL_DTS::DTSHdr& core) {
  if (!core.IsValid() || !core.EXT_AUDIO) return CoreExtension::kNone;
  switch (core.EXT_AUDIO_ID) {
    case 0: return CoreExtension::kXch;
    case 2: return CoreExtension::kX96;
    case 6: return CoreExtension::kXxch;
    default: return CoreExtension::kNone;
  }
}

// DTS's stream construction code: which of core and extensions the stream carries.
uint8_t StreamConstruction(bool hasCore, CoreExtension core, uint32_t mask, uint8_t kind) {
  // `kind` is the asset's coding mode. Low bit rate and lossless coding are each recognised by
  // either the mask bit or the mode.
  const bool lbr = (mask & kLbr) != 0 || kind == 2;
  const bool xll = (mask & kXll) != 0 || kind == 1;
  const bool xch = core == CoreExtension::kXch;
  const bool xxch = core == CoreExtension::kXxch;
  // Without a core, low bit rate is tested before lossless; an asset with neither goes on to the
  // tests below.
  if (!hasCore) {
    if (lbr) return 18;
    if (xll) return 17;
  }
  // The first match wins, so the order of these tests sets the precedence. A mask of 0x240 over a
  // core with XCH gives 15, as the lossless bit is seen before the XXCH bit; a mask of 0xC0 over a
  // plain core gives 13.
  if (xll) return xch ? 15 : core == CoreExtension::kX96 ? 16 : 14;
  if (mask & kX96) return xch ? 11 : xxch ? 12 : (mask & kXxch) ? 13 : 10;
  if (mask & kXbr) return xch ? 7 : xxch ? 8 : (mask & kXxch) ? 9 : 6;
  if (mask & kXxch) return 5;
  if (core == CoreExtension::kX96) return 4;
  if (xxch) return 3;
  if (xch) return 2;
  return 1;
}

// Rounds up to the next duration a code can express: 1000 samples give code 1, and counts above
// 2048 give 3.
uint8_t FrameDurationCode(uint64_t samples) { return samples <= 512 ? 0 : samples <= 1024 ? 1 : samples <= 2048 ? 2 : 3; }

}  // namespace

// Resets `info` first, so nothing of an earlier frame remains. A frame without a valid substream
// is described by its core alone; otherwise the first asset supplies the values, and a core, if
// there is one, adds only its size, LFE flag and layout.
uint32_t CDTSSpecificBoxAtom::BuildDtsSampleEntry(DtsSpecificInfo& info, const SPL_DTS::DTSHDFrame& frame) {
  info = DtsSpecificInfo();
  const SPL_DTS::DTSHdr& core = frame.core;
  const SPL_DTS::DTSHDSubStreamHeader& substream = frame.GetFirstValidSubStream();
  const bool hasCore = core.IsValid();
  const bool coreOnly = hasCore && !substream.IsValid();
  const SPL_DTS::DTSHDAssetDescriptor& asset = substream.assetDescriptors[0];
  static constexpr char kKinds[] = {'h', 'l', 'e', 'h'};
  // Clears the last character of the code, then puts in the letter of the kind: coding mode 1
  // gives 'dtsl', a core alone 'dtsc'. A mode above 3 leaves that byte 0.
  info.entryType = FourCC("dts ") & 0xFFFFFF00u;
  info.entryType |= static_cast<uint8_t>(coreOnly ? 'c' : asset.codingMode < 4 ? kKinds[asset.codingMode] : 0);

  info.maxSampleRate = frame.GetSampleRate();
  if (coreOnly) {
    info.channelCount = static_cast<uint16_t>(core.GetChannelCount());
    info.samplingFrequency = info.maxSampleRate;
    info.maxBitrate = info.avgBitrate = core.bitRate;
    info.pcmSampleDepth = static_cast<uint8_t>(core.GetBitsPerSample());
    // NBLKS is one less than the number of 32-sample blocks: 15 gives 32 * 16 = 512 samples, code
    // 0.
    info.frameDuration = FrameDurationCode(32 * (uint64_t{core.NBLKS} + 1));
    info.representationType = 4;
  } else {
    // No bit rate is taken on this path, so maxBitrate and avgBitrate keep the zeros of the reset.
    info.channelCount = asset.totalChannels;
    info.samplingFrequency = asset.maxSampleRate;
    info.pcmSampleDepth = asset.bitResolution < 16 ? 16 : 24;
    // The substream's samples per frame at the asset's rate: multiplied before the one
    // division, so that a rate below the frame's largest is not lost.
    const uint64_t samples = info.maxSampleRate != 0
                                 ? 512 * (uint64_t{substream.frameDurationCode} + 1) * info.samplingFrequency / info.maxSampleRate
                                 : 0;
    // With duration code 3, an asset rate of 48000 and a frame maximum of 96000, samples are 512 *
    // 4 * 48000 / 96000 = 1024, code 1. Counts other than the three listed give 3, including the 0
    // of an unknown rate.
    info.frameDuration = samples == 512 ? 0 : samples == 1024 ? 1 : samples == 2048 ? 2 : 3;
    info.stereoDownmix = asset.embeddedStereo;
    info.representationType = asset.representationType;
    info.channelLayout = asset.speakerActivityMask;
  }
  if (hasCore) {
    info.coreSize = static_cast<uint16_t>(core.FSIZE + 1);
    info.coreLfePresent = core.LFF != 0 ? 1 : 0;
    info.coreLayout = core.AMODE;
  } else {
    info.coreLayout = 31;
  }
  // A core-only frame passes zeros, so the asset of an invalid substream has no influence on the
  // code.
  info.streamConstruction = StreamConstruction(hasCore, CoreExtensionOf(core), coreOnly ? 0 : asset.coreExtensionMask,
                                               coreOnly ? 0 : asset.codingMode);
  return info.entryType;
}

int32_t CDTSSpecificBoxAtom::BuildDTSConfig(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return kNoMemory;
  DtsSpecificInfo info;
  // Write prefers a kept payload to the fields, so it is emptied here. Null data returns before
  // anything in the box changes.
  payload.clear();
  payloadLength = kFieldBytes;
  SPL_DTS::DTSHDFrame frame;
  const int32_t size = SPL_DTS::ReadableSize(length);
  // A frame cut at the end of the configuration still describes the stream.
  const bool parsed = frame.Parse(data, size) || (frame.incomplete && (frame.core.IsValid() || frame.GetFirstValidSubStream().IsValid()));
  // When nothing parses, `info` keeps its defaults and the assignments below still run, so the box
  // does not go on describing an earlier frame.
  if (parsed) BuildDtsSampleEntry(info, frame);
  dtsSamplingFrequency = sampleRate = info.samplingFrequency;
  maxBitrate = info.maxBitrate;
  avgBitrate = info.avgBitrate;
  // A depth of 0 is replaced by 16, which also applies after a frame that did not parse.
  pcmSampleDepth = info.pcmSampleDepth != 0 ? info.pcmSampleDepth : 16;
  frameDuration = info.frameDuration;
  streamConstruction = info.streamConstruction;
  coreLfePresent = info.coreLfePresent;
  coreLayout = info.coreLayout;
  coreSize = info.coreSize;
  stereoDownmix = info.stereoDownmix;
  representationType = info.representationType;
  channelLayout = info.channelLayout;
  channelCount = info.channelCount;
  maxSampleRate = info.maxSampleRate;
  entryType = info.entryType;
  return parsed ? kOk : kUnparsableFrame;
}

}  // namespace mp4box
