/*
 * Parses a DTS-HD extension substream header and the leading fields of its asset descriptors.
 * DTSHDSubStreamHeader::Parse reads the sizes, checks the CRC, reads the static fields and then
 * hands each descriptor to ReadAssetDescriptor, whose layout depends on those static fields. One
 * SubstreamBits carries the position through all of this. Fields that are not stored must still be
 * skipped at their exact width, because every later field in the same descriptor or header is
 * found by counting from them. Overruns are tested at chosen points, not after each read.
 */
#include "spl/dts/substream_header.h"

#include "spl/bitstream_reader.h"
#include "spl/dts/dts_header.h"

namespace SPL_DTS {

namespace {

// Indexed by a two-bit code; the 0 entry makes Parse refuse code 3.
constexpr uint16_t kReferenceClocks[4] = {32000, 44100, 48000, 0};

// Indexed by a four-bit code, so every value has an entry and no range check is needed.
constexpr uint32_t kAssetSampleRates[16] = {8000,  16000, 32000, 64000,  128000, 22050, 44100,  88200,
                                            176400, 352800, 12000, 24000, 48000, 96000, 192000, 384000};

// Bits of a reader over a whole byte range, with the position it has reached.
class SubstreamBits {
 public:
  SubstreamBits(const uint8_t* data, uint32_t size) : data_(data), size_(size), bits_(false) {
    // Position counts from size_, so size_ must equal the number of bytes the reader really holds.
    if (size_ > SPL::BitstreamReader::kMaxSize) size_ = SPL::BitstreamReader::kMaxSize;
    bits_.Init(data_, size_);
  }
  uint32_t Get(uint32_t n) { return bits_.GetBits(n); }
  bool Flag() { return bits_.GetBit() != 0; }
  // Goes in steps of at most 32 bits: 100 becomes 32 + 32 + 32 + 4.
  void Skip(uint64_t n) {
    while (n > 32) {
      bits_.SkipBits(32);
      n -= 32;
    }
    bits_.SkipBits(static_cast<uint32_t>(n));
  }
  // Counted back from the end of the range, so it stays right after MoveTo attaches the reader to
  // a later byte. In 100 bytes, moving to bit 83 attaches the last 90 bytes and skips 3 bits; 717
  // bits are left, and 800 - 717 is 83 again.
  uint64_t Position() const { return uint64_t{size_} * 8 - static_cast<uint64_t>(bits_.BitsLeft()); }
  uint32_t Size() const { return size_; }
  // Continues at bit `position` of the range (inside it).
  void MoveTo(uint64_t position) {
    bits_.Init(data_ + position / 8, size_ - static_cast<uint32_t>(position / 8));
    bits_.SkipBits(static_cast<uint32_t>(position % 8));
  }
  bool Overrun() const { return bits_.IsOverrun(); }
  // Reads on only inside the first `bytes` of the range (at most its size).
  void Restrict(uint32_t bytes) {
    // Must be taken before size_ changes, since Position is computed from size_.
    const uint64_t position = Position();
    size_ = bytes < size_ ? bytes : size_;
    MoveTo(position);
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  SPL::BitstreamReader bits_;
};

// The descriptor fields only a substream with static fields carries.
void ReadStaticAssetFields(SubstreamBits& bits, DTSHDAssetDescriptor& asset) {
  asset.assetTypePresent = bits.Flag();
  if (asset.assetTypePresent) asset.assetType = static_cast<uint8_t>(bits.Get(4));
  asset.languagePresent = bits.Flag();
  if (asset.languagePresent) asset.language = bits.Get(24);
  asset.infoTextPresent = bits.Flag();
  if (asset.infoTextPresent) {
    // The stored length is one less than the real one, so the text has 1 to 1024 bytes; the text
    // itself is passed over.
    asset.infoTextSize = static_cast<uint16_t>(bits.Get(10) + 1);
    bits.Skip(uint64_t{8} * asset.infoTextSize);
  }
  asset.bitResolution = static_cast<uint8_t>(bits.Get(5) + 1);
  asset.maxSampleRate = kAssetSampleRates[bits.Get(4)];
  asset.totalChannels = static_cast<uint16_t>(bits.Get(8) + 1);
  if (!bits.Flag()) {  // no one-to-one mapping of channels to speakers
    asset.representationType = static_cast<uint8_t>(bits.Get(3));
    return;
  }
  // Each flag is in the stream only above its channel count. Reading one that is absent would
  // shift every later field by a bit.
  if (asset.totalChannels > 2) asset.embeddedStereo = bits.Flag();
  if (asset.totalChannels > 6) asset.embeddedSixChannel = bits.Flag();
  // The layout masks below use the width of the activity mask, 4 to 16 bits, or 16 when that mask
  // is absent.
  uint32_t maskWidth = 16;
  if (bits.Flag()) {
    maskWidth = (bits.Get(2) + 1) * 4;
    asset.speakerActivityMask = static_cast<uint16_t>(bits.Get(maskWidth));
  }
  const uint32_t remapSets = bits.Get(3);
  uint32_t layoutMasks[8] = {};
  // All masks come before the first set's channel data, hence two loops. The three-bit count
  // allows at most 7 sets, which fit the 8 entries.
  for (uint32_t set = 0; set < remapSets; ++set) layoutMasks[set] = bits.Get(maskWidth);
  for (uint32_t set = 0; set < remapSets && !bits.Overrun(); ++set) {
    const uint32_t speakers = SpeakerMaskChannelCount(layoutMasks[set]);
    const uint32_t decoderChannels = bits.Get(5) + 1;
    for (uint32_t speaker = 0; speaker < speakers && !bits.Overrun(); ++speaker) {
      const uint32_t used = bits.Get(decoderChannels);
      // Each bit set in the map brings one five-bit code: a map of binary 1011 is followed by 15
      // bits.
      bits.Skip(5 * static_cast<uint64_t>(__builtin_popcount(used)));
    }
  }
}

// Mix metadata of an asset in a substream whose mix metadata is enabled.
void SkipAssetMixMetadata(SubstreamBits& bits, const DTSHDSubStreamHeader& header, const DTSHDAssetDescriptor& asset) {
  if (!bits.Flag()) return;
  bits.Skip(7);
  const uint32_t drcControl = bits.Get(2);
  bits.Skip(drcControl < 3 ? 3 : 8);
  const bool perChannelScaling = bits.Flag();
  for (uint32_t config = 0; config < header.mixOutConfigurations; ++config) {
    // One six-bit value per output channel or one for the whole configuration: with six channels,
    // 36 bits or 6.
    bits.Skip(perChannelScaling ? 6 * uint64_t{header.mixOutChannelCounts[config]} : 6);
  }
  // The asset's own channels come first, then its embedded stereo and six-channel mixes where
  // flagged. totalChannels is known here because mix metadata can only be enabled together with
  // the static fields.
  const uint32_t downmixChannels[3] = {asset.totalChannels, 2, 6};
  const bool downmixPresent[3] = {true, asset.embeddedStereo != 0, asset.embeddedSixChannel != 0};
  for (uint32_t config = 0; config < header.mixOutConfigurations; ++config) {
    for (uint32_t mix = 0; mix < 3; ++mix) {
      if (!downmixPresent[mix]) continue;
      for (uint32_t channel = 0; channel < downmixChannels[mix] && !bits.Overrun(); ++channel) {
        // One bit per output channel, at most 25 bits for a mask with all 16 speaker bits set.
        // Each set bit brings a six-bit code.
        const uint32_t used = bits.Get(header.mixOutChannelCounts[config]);
        bits.Skip(6 * static_cast<uint64_t>(__builtin_popcount(used)));
      }
    }
  }
}

// Reads only the front of a descriptor, in stream order; the caller uses descriptorSize to get
// past the rest. The asset is cleared first, so fields that are absent keep their defaults.
void ReadAssetDescriptor(SubstreamBits& bits, const DTSHDSubStreamHeader& header, DTSHDAssetDescriptor& asset) {
  asset = DTSHDAssetDescriptor();
  asset.descriptorSize = static_cast<uint16_t>(bits.Get(9) + 1);
  asset.assetIndex = static_cast<uint8_t>(bits.Get(3));
  if (header.staticFieldsPresent) ReadStaticAssetFields(bits, asset);
  const bool drcPresent = bits.Flag();
  if (drcPresent) bits.Skip(8);
  if (bits.Flag()) bits.Skip(5);  // dialogue normalisation
  if (drcPresent && asset.embeddedStereo) bits.Skip(8);
  if (header.mixMetadataEnabled) SkipAssetMixMetadata(bits, header, asset);
  asset.codingMode = static_cast<uint8_t>(bits.Get(2));
  if (asset.codingMode == 0) asset.coreExtensionMask = static_cast<uint16_t>(bits.Get(12));
}

}  // namespace

// Mask 0x000F counts 1 + 2 + 2 + 1 = 6 loudspeakers. Bits above the low 16 are ignored.
uint32_t SpeakerMaskChannelCount(uint32_t mask) {
  static constexpr uint8_t kSpeakers[16] = {1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1, 2, 1, 2};
  uint32_t count = 0;
  for (uint32_t bit = 0; bit < 16; ++bit) {
    if (mask & (1u << bit)) count += kSpeakers[bit];
  }
  return count;
}

void DTSHDSubStreamHeader::Reset() { *this = DTSHDSubStreamHeader(); }

bool DTSHDSubStreamHeader::Parse(const uint8_t* data, int32_t size) {
  Reset();
  // The signed size is tested before the cast below, so a negative size is refused and the sync
  // test has its four bytes.
  if (data == nullptr || size < 4 || !IsDTSHDSync(data)) return SetInvalid();
  SubstreamBits bits(data, static_cast<uint32_t>(size));
  bits.Skip(32 + 8);  // sync and user bits
  substreamIndex = static_cast<uint8_t>(bits.Get(2));
  const bool longSizes = bits.Flag();
  // Sizes are stored minus one. The short form reaches 256 header bytes and 65,536 substream
  // bytes, the long form 4096 and 1,048,576; the same flag sets the width of the asset sizes
  // further down.
  headerSize = bits.Get(longSizes ? 12 : 8) + 1;
  substreamSize = bits.Get(longSizes ? 20 : 16) + 1;
  // These tests guard the CRC call: headerSize - 5 is unsigned and would wrap for small headers,
  // and the header must lie within the data. A substreamSize beyond the data is accepted here;
  // DTSHDFrame::Parse reports it as incomplete.
  if (bits.Overrun() || substreamSize < headerSize || headerSize <= 5 || headerSize > bits.Size()) {
    return SetInvalid();
  }
  // The CRC starts after the four sync bytes and the user byte and runs over the stored CRC word
  // too, so an intact header gives 0.
  if (Crc16(nullptr, data + 5, headerSize - 5) != 0) return SetInvalid();
  // The fields lie inside the header: what follows it never changes how the header reads.
  bits.Restrict(headerSize);

  staticFieldsPresent = bits.Flag();
  // Without static fields the counts are not in the stream, and one of each is assumed.
  presentations = 1;
  assets = 1;
  if (staticFieldsPresent) {
    referenceClock = kReferenceClocks[bits.Get(2)];
    if (referenceClock == 0) return SetInvalid();
    frameDurationCode = static_cast<uint8_t>(bits.Get(3));
    if (bits.Flag()) bits.Skip(36);  // time stamp
    presentations = static_cast<uint8_t>(bits.Get(3) + 1);
    assets = static_cast<uint8_t>(bits.Get(3) + 1);
    uint32_t activeSubstreams[8] = {};
    // A mask has one bit for each substream up to this one, and each set bit brings an eight-bit
    // field after all the masks. With substreamIndex 2, a mask of binary 101 leads to 16 bits.
    for (uint32_t p = 0; p < presentations; ++p) activeSubstreams[p] = bits.Get(substreamIndex + 1u);
    for (uint32_t p = 0; p < presentations; ++p) {
      for (uint32_t s = 0; s <= substreamIndex; ++s) {
        if (activeSubstreams[p] & (1u << s)) bits.Skip(8);
      }
    }
    mixMetadataEnabled = bits.Flag();
    if (mixMetadataEnabled) {
      bits.Skip(2);
      const uint32_t maskWidth = (bits.Get(2) + 1) * 4;
      mixOutConfigurations = bits.Get(2) + 1;
      for (uint32_t c = 0; c < mixOutConfigurations; ++c) {
        mixOutChannelCounts[c] = SpeakerMaskChannelCount(bits.Get(maskWidth));
      }
    }
  }
  bits.Skip(uint64_t{assets} * (longSizes ? 20 : 16));  // the assets' sizes
  for (uint32_t a = 0; a < assets; ++a) {
    if (bits.Overrun()) return SetInvalid();
    const uint64_t start = bits.Position();
    ReadAssetDescriptor(bits, *this, assetDescriptors[a]);
    // Descriptors end before the header's CRC word.
    const uint64_t end = start + uint64_t{8} * assetDescriptors[a].descriptorSize;
    // Besides protecting the CRC word, this keeps `end` inside the range, as MoveTo requires.
    if (bits.Overrun() || end > uint64_t{headerSize - 2} * 8) return SetInvalid();
    // The declared size, not the last field read, decides where the next descriptor starts.
    bits.MoveTo(end);
  }
  if (bits.Overrun()) return SetInvalid();
  return SetValid();
}

}  // namespace SPL_DTS
