#include "spl/aac/raw_data_blocks.h"

#include <algorithm>

#include "spl/aac/huffman_codebooks.h"
#include "spl/aac/scale_factor_bands.h"
#include "spl/bitstream_reader.h"

namespace SPL_AAC {

namespace {

enum ElementId : uint32_t {
  kSingleChannel = 0,
  kChannelPair = 1,
  kCoupling = 2,
  kLowFrequency = 3,
  kDataStream = 4,
  kProgramConfig = 5,
  kFill = 6,
  kEnd = 7,
  kNoElement = 8,
};

constexpr uint32_t kAdtsHeaderBytes = 7;
constexpr uint32_t kLowestImplicitSbrRateIndex = 5;  // 32000 Hz
constexpr uint32_t kHighestAdtsRateIndex = 11;
constexpr uint32_t kMainObjectType = 1;
constexpr uint32_t kLtpObjectType = 4;

constexpr uint32_t kEightShortSequence = 2;
constexpr uint32_t kShortWindowCount = 8;
constexpr uint32_t kMaxBands = 51;
constexpr uint32_t kMaxLtpBands = 40;

constexpr uint32_t kZeroCodebook = 0;
constexpr uint32_t kEscapeCodebook = 11;
constexpr uint32_t kReservedCodebook = 12;
constexpr uint32_t kNoiseCodebook = 13;
constexpr uint32_t kFirstIntensityCodebook = 14;
constexpr uint32_t kEscapeValue = 16;
constexpr uint32_t kMaxEscapePrefix = 8;
constexpr int32_t kScaleFactorOffset = 60;
constexpr int32_t kMaxScaleFactor = 255;

constexpr uint32_t kSbrExtension = 13;
constexpr uint32_t kSbrExtensionWithCrc = 14;
constexpr uint32_t kMaxSbrFillCount = 128;

// The bit reader of one walk, counting the reads that take bits.
class FieldReader {
 public:
  FieldReader(const uint8_t* data, uint32_t size) : reader_(false), bits_(8ull * size) { reader_.Init(data, size); }

  uint32_t Get(uint32_t n) {
    ++reads_;
    return reader_.GetBits(n);
  }
  void Skip(uint64_t n) {
    if (n == 0) return;
    ++reads_;
    reader_.SkipBits(n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n));
  }
  int32_t Decode(const HuffmanCodebook& book) {
    ++reads_;
    return DecodeHuffman(reader_, book);
  }
  // Byte boundaries count from the frame's first byte.
  void AlignToByte() { Skip(static_cast<uint32_t>(reader_.BitsLeft()) % 8); }

  bool Overrun() const { return reader_.IsOverrun(); }
  uint64_t Position() const { return bits_ - static_cast<uint32_t>(reader_.BitsLeft()); }
  uint32_t Reads() const { return reads_; }

 private:
  SPL::BitstreamReader reader_;
  const uint64_t bits_;
  uint32_t reads_ = 0;
};

// ics_info and section_data of one channel.
struct ChannelStream {
  uint32_t windowSequence = 0;
  uint32_t maxSfb = 0;
  ScaleFactorBands bands;
  uint32_t groupCount = 1;
  uint8_t groupLengths[kShortWindowCount] = {1};
  uint8_t codebooks[kShortWindowCount][kMaxBands] = {};

  bool Short() const { return windowSequence == kEightShortSequence; }
};

// Every Read* that returns bool gives false where the element stops.
class RawDataBlockWalk {
 public:
  RawDataBlockWalk(const uint8_t* data, uint32_t size) : in_(data, size) {}

  bool Run(RawDataBlockTrace* trace) {
    if (ReadHeader()) ReadElements(trace);
    if (trace) trace->bitReads = in_.Reads();
    return sbrFound_;
  }

 private:
  bool ReadHeader() {
    in_.Skip(12 + 1);                   // syncword, ID
    if (in_.Get(2) != 0) return false;  // layer
    const bool protectionAbsent = in_.Get(1) != 0;
    objectType_ = in_.Get(2) + 1;
    rateIndex_ = in_.Get(4);
    if (rateIndex_ < kLowestImplicitSbrRateIndex || rateIndex_ > kHighestAdtsRateIndex) return false;
    in_.Skip(1 + 3 + 1 + 1 + 1 + 1 + 13 + 11);  // private_bit ... adts_buffer_fullness
    const uint32_t laterBlocks = in_.Get(2);
    // The positions of the later raw data blocks come before the CRC.
    if (!protectionAbsent) in_.Skip(16 * laterBlocks + 16);
    return !in_.Overrun();
  }

  void ReadElements(RawDataBlockTrace* trace) {
    uint32_t previous = kNoElement;
    for (;;) {
      const uint64_t at = in_.Position();
      const uint32_t id = in_.Get(3);
      if (in_.Overrun()) return;
      if (id == kEnd) {
        if (trace) {
          trace->endFound = true;
          trace->endBitOffset = at;
        }
        return;
      }
      ReadElement(id, previous);
      previous = id;
    }
  }

  void ReadElement(uint32_t id, uint32_t previous) {
    switch (id) {
      case kSingleChannel:
      case kLowFrequency: {
        in_.Skip(4);  // element_instance_tag
        ChannelStream channel;
        ReadChannelStream(channel, false, false);
        break;
      }
      case kChannelPair:
        ReadChannelPair();
        break;
      case kDataStream:
        ReadDataStream();
        break;
      case kProgramConfig:
        ReadProgramConfig();
        break;
      case kFill:
        ReadFill(previous);
        break;
      default:  // a coupling element is not walked: the next id follows
        break;
    }
  }

  void ReadChannelPair() {
    in_.Skip(4);  // element_instance_tag
    const bool commonWindow = in_.Get(1) != 0;
    ChannelStream channels[2];
    if (commonWindow) {
      if (!ReadIcsInfo(channels[0], true)) return;
      const uint32_t msMaskPresent = in_.Get(2);
      if (msMaskPresent == 3) return;
      for (uint32_t g = 0; msMaskPresent == 1 && g < channels[0].groupCount && !in_.Overrun(); ++g) {
        in_.Skip(channels[0].maxSfb);  // ms_used
      }
      channels[1] = channels[0];
    }
    if (ReadChannelStream(channels[0], commonWindow, false)) ReadChannelStream(channels[1], commonWindow, true);
  }

  bool ReadChannelStream(ChannelStream& channel, bool commonWindow, bool secondOfPair) {
    const int32_t globalGain = static_cast<int32_t>(in_.Get(8));
    if (!commonWindow && !ReadIcsInfo(channel, false)) return false;
    if (!ReadSections(channel, secondOfPair) || !ReadScaleFactors(channel, globalGain) || !ReadPulses(channel)) {
      return false;
    }
    if (in_.Get(1) != 0) ReadTemporalNoiseShaping(channel);
    if (in_.Get(1) != 0) return false;  // gain control is not supported
    return ReadSpectrum(channel);
  }

  bool ReadIcsInfo(ChannelStream& channel, bool commonWindow) {
    if (in_.Get(1) != 0) return false;  // ics_reserved_bit
    channel.windowSequence = in_.Get(2);
    in_.Skip(1);  // window_shape
    channel.groupCount = 1;
    channel.groupLengths[0] = 1;
    if (channel.Short()) {
      channel.bands = ShortWindowBands(rateIndex_);
      channel.maxSfb = in_.Get(4);
      const uint32_t grouping = in_.Get(7);
      // Bit 6 tells whether window 1 joins the group of window 0, and so on.
      for (uint32_t window = 1; window < kShortWindowCount; ++window) {
        if (grouping >> (kShortWindowCount - 1 - window) & 1) {
          ++channel.groupLengths[channel.groupCount - 1];
        } else {
          channel.groupLengths[channel.groupCount++] = 1;
        }
      }
    } else {
      channel.bands = LongWindowBands(rateIndex_);
      channel.maxSfb = in_.Get(6);
    }
    if (channel.maxSfb > channel.bands.count) return false;
    if (channel.Short() || in_.Get(1) == 0) return true;  // predictor_data_present
    if (objectType_ == kMainObjectType) {
      if (in_.Get(1) != 0) {  // predictor_reset
        const uint32_t group = in_.Get(5);
        if (group == 0 || group == 31) return false;
      }
      in_.Skip(std::min(channel.maxSfb, PredictorBandLimit(rateIndex_)));  // prediction_used
      return true;
    }
    if (objectType_ != kLtpObjectType) return false;
    if (in_.Get(1) != 0) ReadLtp(channel);
    if (commonWindow && in_.Get(1) != 0) ReadLtp(channel);  // the second channel's
    return true;
  }

  void ReadLtp(const ChannelStream& channel) {
    in_.Skip(11 + 3);                                   // ltp_lag, ltp_coef
    in_.Skip(std::min(channel.maxSfb, kMaxLtpBands));  // ltp_long_used
  }

  bool ReadSections(ChannelStream& channel, bool secondOfPair) {
    const uint32_t lengthBits = channel.Short() ? 3 : 5;
    const uint32_t lengthEscape = (1u << lengthBits) - 1;
    for (uint32_t g = 0; g < channel.groupCount; ++g) {
      uint32_t band = 0;
      while (band < channel.maxSfb) {
        const uint32_t codebook = in_.Get(4);
        if (in_.Overrun() || codebook == kReservedCodebook) return false;
        if (codebook >= kFirstIntensityCodebook && !secondOfPair) return false;
        uint32_t length = 0;
        uint32_t piece = 0;
        do {
          piece = in_.Get(lengthBits);
          length += piece;
        } while (piece == lengthEscape && !in_.Overrun());
        if (in_.Overrun() || length > channel.maxSfb - band) return false;
        for (; length > 0; --length) channel.codebooks[g][band++] = static_cast<uint8_t>(codebook);
      }
    }
    return true;
  }

  bool ReadScaleFactors(const ChannelStream& channel, int32_t globalGain) {
    int32_t scaleFactor = globalGain;
    bool firstNoiseBand = true;
    for (uint32_t g = 0; g < channel.groupCount; ++g) {
      for (uint32_t band = 0; band < channel.maxSfb; ++band) {
        const uint32_t codebook = channel.codebooks[g][band];
        if (codebook == kZeroCodebook) continue;
        if (in_.Overrun()) return false;
        if (codebook == kNoiseCodebook && firstNoiseBand) {
          firstNoiseBand = false;
          in_.Skip(9);  // dpcm_noise_nrg
          continue;
        }
        const int32_t index = in_.Decode(ScaleFactorCodebook());
        if (index < 0) return false;
        if (codebook < kNoiseCodebook) {
          scaleFactor += index - kScaleFactorOffset;
          if (scaleFactor > kMaxScaleFactor) return false;
        }
      }
    }
    return true;
  }

  bool ReadPulses(const ChannelStream& channel) {
    if (in_.Get(1) == 0) return true;  // pulse_data_present
    if (channel.Short()) return false;
    const uint32_t pulses = in_.Get(2) + 1;
    in_.Skip(6);                       // pulse_start_sfb
    in_.Skip(pulses * (5 + 4));        // pulse_offset, pulse_amp
    return true;
  }

  void ReadTemporalNoiseShaping(const ChannelStream& channel) {
    const bool shortWindows = channel.Short();
    const uint32_t windows = shortWindows ? kShortWindowCount : 1;
    for (uint32_t w = 0; w < windows && !in_.Overrun(); ++w) {
      const uint32_t filters = in_.Get(shortWindows ? 1 : 2);
      if (filters == 0) continue;
      const uint32_t coefficientResolution = in_.Get(1);
      for (uint32_t f = 0; f < filters && !in_.Overrun(); ++f) {
        in_.Skip(shortWindows ? 4 : 6);  // length
        const uint32_t order = in_.Get(shortWindows ? 3 : 5);
        if (order == 0) continue;
        in_.Skip(1);  // direction
        const uint32_t compress = in_.Get(1);
        in_.Skip(order * (coefficientResolution + 3 - compress));
      }
    }
  }

  bool ReadSpectrum(const ChannelStream& channel) {
    for (uint32_t g = 0; g < channel.groupCount; ++g) {
      for (uint32_t band = 0; band < channel.maxSfb; ++band) {
        const HuffmanCodebook* book = SpectrumCodebook(channel.codebooks[g][band]);
        if (book == nullptr) continue;  // zero, noise and intensity bands
        const bool escapes = channel.codebooks[g][band] == kEscapeCodebook;
        const uint32_t lines = channel.groupLengths[g] * channel.bands.widths[band];
        for (uint32_t line = 0; line < lines; line += book->valuesPerCodeword) {
          if (!ReadSpectrumCodeword(*book, escapes)) return false;
        }
      }
    }
    return true;
  }

  bool ReadSpectrumCodeword(const HuffmanCodebook& book, bool escapes) {
    const int32_t index = in_.Decode(book);
    if (index < 0) return false;
    if (!book.unsignedValues) return true;
    uint32_t signBits = 0;
    uint32_t escapeCount = 0;
    for (uint32_t rest = static_cast<uint32_t>(index), i = 0; i < book.valuesPerCodeword; ++i, rest /= book.valueModulo) {
      const uint32_t value = rest % book.valueModulo;
      signBits += value != 0;
      escapeCount += escapes && value == kEscapeValue;
    }
    in_.Skip(signBits);
    for (; escapeCount > 0; --escapeCount) {
      if (!ReadEscape()) return false;
    }
    return true;
  }

  bool ReadEscape() {
    uint32_t prefix = 0;
    while (in_.Get(1) != 0) {
      if (in_.Overrun() || ++prefix > kMaxEscapePrefix) return false;
    }
    in_.Skip(prefix + 4);
    return !in_.Overrun();
  }

  void ReadDataStream() {
    in_.Skip(4);  // element_instance_tag
    const bool byteAligned = in_.Get(1) != 0;
    uint32_t count = in_.Get(8);
    if (count == 255) count += in_.Get(8);
    if (byteAligned) in_.AlignToByte();
    in_.Skip(8ull * count);
  }

  void ReadProgramConfig() {
    in_.Skip(4 + 2 + 4);  // element_instance_tag, object_type, sampling_frequency_index
    const uint32_t front = in_.Get(4);
    const uint32_t side = in_.Get(4);
    const uint32_t back = in_.Get(4);
    const uint32_t lfe = in_.Get(2);
    const uint32_t associated = in_.Get(3);
    const uint32_t coupling = in_.Get(4);
    if (in_.Get(1) != 0) in_.Skip(4);  // mono_mixdown_element_number
    if (in_.Get(1) != 0) in_.Skip(4);  // stereo_mixdown_element_number
    if (in_.Get(1) != 0) in_.Skip(3);  // matrix_mixdown_idx, pseudo_surround_enable
    // is_cpe and tag of every front, side and back element, tags of the LFE and associated
    // data elements, ind_sw and tag of every coupling element.
    in_.Skip(5 * (front + side + back) + 4 * (lfe + associated) + 5 * coupling);
    in_.AlignToByte();
    in_.Skip(8 * in_.Get(8));  // comment_field_data
  }

  void ReadFill(uint32_t previous) {
    uint32_t count = in_.Get(4);
    if (count == 15) count += in_.Get(8) - 1;
    if (count == 0) return;
    const uint32_t extensionType = in_.Get(4);
    const bool afterChannel = previous == kSingleChannel || previous == kChannelPair;
    const bool sbr = extensionType == kSbrExtension || extensionType == kSbrExtensionWithCrc;
    if (afterChannel && sbr && count < kMaxSbrFillCount && !in_.Overrun()) sbrFound_ = true;
    in_.Skip(8ull * count - 4);
  }

  FieldReader in_;
  uint32_t objectType_ = 0;
  uint32_t rateIndex_ = 0;
  bool sbrFound_ = false;
};

}  // namespace

bool ParseAacRawDataBlocks(const uint8_t* data, uint32_t size) { return ParseAacRawDataBlocks(data, size, nullptr); }

bool ParseAacRawDataBlocks(const uint8_t* data, uint32_t size, RawDataBlockTrace* trace) {
  if (trace) *trace = RawDataBlockTrace();
  if (data == nullptr || size < kAdtsHeaderBytes) return false;
  RawDataBlockWalk walk(data, size);
  return walk.Run(trace);
}

}  // namespace SPL_AAC
