/*
 * Reads the seven header bytes of an ADTS frame and derives rate, channel count and duration from
 * them. Parse clears the old values first, then ends in one of three states: valid, invalid, or in
 * need of more data. Two bytes are enough to refuse a wrong syncword, while the other fields wait
 * for all seven.
 */
#include "spl/aac/adts_header.h"

#include "spl/aac/sampling_rates.h"
#include "spl/bitstream_reader.h"

namespace SPL_AAC {

namespace {

constexpr uint32_t kMaxBytesPerChannel = 768;  // 6144 bits
constexpr int64_t kHundredNsPerBlockTimesRate = 10240000000;  // 1024 samples in 100-ns units × Hz

}  // namespace

void AACHdr::Reset() { *this = AACHdr(); }

uint32_t AACHdr::SampleRateFromIndex(uint8_t index) { return index < 12 ? SamplingFrequencyFromIndex(index) : 0; }

bool AACHdr::Parse(const uint8_t* data, int32_t size) {
  Reset();
  if (data == nullptr || size < 2) return SetNeedsMoreData();
  if (!IsAdtsSync(data)) return SetInvalid();
  if (size < static_cast<int32_t>(kFixedHeaderBytes)) return SetNeedsMoreData();

  SPL::BitstreamReader r(false);
  r.Init(data, kFixedHeaderBytes);
  // The syncword was checked above. The reads that follow must keep the bit order of the header;
  // with these 12 bits they use up exactly 56.
  r.SkipBits(12);
  ID = r.GetBits(1);
  layer = static_cast<uint8_t>(r.GetBits(2));
  if (layer != 0) return SetInvalid();
  protection_absent = static_cast<uint8_t>(r.GetBits(1));
  profile = r.GetBits(2);
  sampling_frequency_index = static_cast<uint8_t>(r.GetBits(4));
  private_bit = static_cast<uint8_t>(r.GetBits(1));
  channel_configuration = static_cast<uint8_t>(r.GetBits(3));
  original_copy = static_cast<uint8_t>(r.GetBits(1));
  home = static_cast<uint8_t>(r.GetBits(1));
  copyright_identification_bit = static_cast<uint8_t>(r.GetBits(1));
  copyright_identification_start = static_cast<uint8_t>(r.GetBits(1));
  aac_frame_length = static_cast<uint16_t>(r.GetBits(13));
  adts_buffer_fullness = static_cast<uint16_t>(r.GetBits(11));
  number_of_raw_data_blocks_in_frame = static_cast<uint8_t>(r.GetBits(2));

  // A frame no longer than its header would give an empty or negative payload.
  if (aac_frame_length <= HeaderLength()) return SetInvalid();
  samplingRate = SampleRateFromIndex(sampling_frequency_index);
  if (samplingRate == 0) return SetInvalid();
  channels = channel_configuration == 7 ? 8 : channel_configuration;
  // For stereo the limit is 1536 bytes. Channel configuration 0 gives no count, so no limit is
  // applied.
  if (channels != 0 && aac_frame_length > kMaxBytesPerChannel * channels) return SetInvalid();
  // The division truncates before the multiplication: at 44100 Hz one block lasts 232199 units and
  // two blocks 464398.
  frameDuration = (number_of_raw_data_blocks_in_frame + 1) * (kHundredNsPerBlockTimesRate / samplingRate);
  return SetValid();
}

bool HeadersDiffer(const AACHdr& a, const AACHdr& b) {
  // An invalid header differs from everything, even from itself. The profile is not compared.
  return !a.IsValid() || !b.IsValid() || a.samplingRate != b.samplingRate || a.channels != b.channels;
}

}  // namespace SPL_AAC
