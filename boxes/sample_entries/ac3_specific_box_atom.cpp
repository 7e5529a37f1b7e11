#include "boxes/sample_entries/ac3_specific_box_atom.h"

#include "spl/ac3/ac3_header.h"
#include "spl/ac3/ac3_sample.h"
#include "spl/bitstream_writer.h"

namespace mp4box {

namespace {

constexpr uint32_t kDac3Bytes = 3;
constexpr uint32_t kMaxIndependentSubstreams = 8;
// Two bytes of data rate and substream count, three per independent substream and one more
// for the channel locations of its dependent substreams.
constexpr uint32_t kMaxDec3Bytes = 2 + 4 * kMaxIndependentSubstreams;
constexpr uint32_t kMaxDependentSubstreams = 15;

// What 'dec3' says of one independent substream and the dependent ones after it.
struct IndependentSubstream {
  SPL_AC3::AC3Hdr header;
  uint32_t dependents = 0;
  uint32_t channelLocations = 0;  // chan_loc: the chanmap bits of Lc/Rc ... LFE2
};

uint32_t WriteDac3(const SPL_AC3::AC3Hdr& h, uint8_t* out) {
  SPL::BitstreamWriter bits;
  bits.Init(out, kDac3Bytes);
  bits.PutBits(h.fscod, 2);
  bits.PutBits(h.bsid, 5);
  bits.PutBits(h.bsmod, 3);
  bits.PutBits(h.acmod, 3);
  bits.PutBits(h.lfeon, 1);
  bits.PutBits(h.frmsizecod >> 1, 5);  // bit_rate_code
  bits.PutBits(0, 5);
  return kDac3Bytes;
}

uint32_t WriteDec3(uint32_t dataRate, const IndependentSubstream* substreams, uint32_t count, uint8_t* out) {
  SPL::BitstreamWriter bits;
  bits.Init(out, kMaxDec3Bytes);
  bits.PutBits(dataRate, 13);
  bits.PutBits(count - 1, 3);  // num_ind_sub
  for (uint32_t i = 0; i < count; ++i) {
    const SPL_AC3::AC3Hdr& h = substreams[i].header;
    bits.PutBits(h.fscod, 2);
    bits.PutBits(h.bsid, 5);
    bits.PutBits(0, 2);  // reserved, asvc
    bits.PutBits(h.bsmod, 3);
    bits.PutBits(h.acmod, 3);
    bits.PutBits(h.lfeon, 1);
    bits.PutBits(0, 3);
    bits.PutBits(substreams[i].dependents, 4);
    if (substreams[i].dependents != 0) {
      bits.PutBits(substreams[i].channelLocations, 9);
    } else {
      bits.PutBits(0, 1);
    }
  }
  return bits.GetBytePos();
}

}  // namespace

int32_t CAC3SpecificBoxAtom::BuildFromSyncFrames(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return kInvalid;
  IndependentSubstream substreams[kMaxIndependentSubstreams];
  uint32_t count = 0;
  uint32_t dataRate = 0;
  uint64_t position = 0;
  // The sample's frames: the first independent substream 0 frame, then every frame up to the
  // next one of substream 0.
  while (position < length) {
    SPL_AC3::AC3Hdr header;
    if (!SPL_AC3::ParseHeaderAt(header, data + position, static_cast<uint32_t>(length - position))) break;
    const bool dependent = header.IsEAC3() && header.strmtyp == 1;
    if (count == 0 && !SPL_AC3::StartsSample(header)) break;
    if (count != 0 && (!header.IsEAC3() || SPL_AC3::StartsSample(header))) break;
    if (dependent) {
      IndependentSubstream& parent = substreams[count - 1];
      if (parent.dependents == kMaxDependentSubstreams) break;
      ++parent.dependents;
      if (header.chanmape) parent.channelLocations |= (header.chanmap >> 2) & 0x1FF;
    } else {
      if (count == kMaxIndependentSubstreams) break;
      substreams[count++].header = header;
    }
    dataRate += header.bitRate / 1000;
    if (!header.IsEAC3()) break;  // an AC-3 sample is one frame
    position += header.frameSize;
  }
  if (count == 0) return kInvalid;
  const SPL_AC3::AC3Hdr& first = substreams[0].header;
  uint8_t payload[kMaxDec3Bytes];
  const uint32_t size = first.IsEAC3() ? WriteDec3(dataRate, substreams, count, payload) : WriteDac3(first, payload);
  const int32_t status = SetConfigPayload(*this, payload, size);
  if (status < 0) return status;
  SetType(first.IsEAC3() ? FourCC("dec3") : FourCC("dac3"));
  rate_ = first.sampleRate;
  channelCount_ = 2;
  return kOk;
}

}  // namespace mp4box
