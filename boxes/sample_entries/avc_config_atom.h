// The 'avcC' box of an 'avc1' sample entry: the AVC decoder configuration record of ISO/IEC
// 14496-15 §5.3.3.1, built from the parameter sets of a stream header or read from a file, and
// the values of its first sequence parameter set that the sample entry, the track header and
// the media timescale need.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace SPL_H264 {
class H264HdrSeqParSet;
}

namespace mp4box {

// What the first sequence parameter set of the record says about the stream.
struct AvcStreamProperties {
  uint8_t profileIndication = 0;
  uint8_t profileCompatibility = 0;  // constraint_set0..5 flags and reserved_zero_2bits
  uint8_t constraintSet0 = 0;
  uint8_t constraintSet1 = 0;
  uint8_t constraintSet2 = 0;
  uint8_t levelIndication = 0;
  uint8_t chromaFormat = 0;
  uint8_t bitDepthLumaMinus8 = 0;
  uint8_t bitDepthChromaMinus8 = 0;
  uint8_t aspectRatioIdc = 0;
  uint32_t displayRect[4] = {};  // left, top, right, bottom in luma samples, after cropping
  uint16_t sarWidth = 1;
  uint16_t sarHeight = 1;
  uint32_t rate = 0;  // frames per 1000 s, as the media timescale rules give it; 0 when unknown
};

class CH264SpecificBoxAtom : public CMP4BaseAtom {
 public:
  explicit CH264SpecificBoxAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("avcC")) {}

  // Reads a stored record; the parameter sets become the payload, each behind a NAL length
  // field of the record's size. The record itself is written back unchanged.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // The built record, or the parameter sets of a read one; 0 without bytes.
  uint32_t GetPayload(const uint8_t** out) const;
  // Takes the properties from the first sequence parameter set of Annex B bytes; kNullArgument
  // when none parses.
  int32_t FillFromSps(const uint8_t* annexB, uint32_t length);

  const AvcStreamProperties& Properties() const { return properties_; }
  uint32_t GetRate() const { return properties_.rate; }
  void SetRate(uint32_t rate) { properties_.rate = rate; }
  uint8_t GetLengthSizeMinusOne() const { return lengthSizeMinusOne_; }

 private:
  friend int32_t BuildAvcConfig(CH264SpecificBoxAtom& avcC, uint32_t codec, const uint8_t* data, uint32_t length);
  int32_t TakeSps(const SPL_H264::H264HdrSeqParSet& sps);
  // Properties of the first set that parses; kNullArgument when none does.
  template <class Sets>
  int32_t TakeFirstSps(const Sets& sets);
  int32_t ParseRecord();

  AvcStreamProperties properties_;
  uint8_t lengthSizeMinusOne_ = 3;
  std::vector<uint8_t> payload_;  // what GetPayload gives
  std::vector<uint8_t> raw_;      // the record as read; written instead of the payload
};

// Builds the whole record from a stream header: 'h264' takes Annex B bytes holding the
// parameter sets, 'avc ' one SPS and one PPS each behind a 16-bit length. kNoMemory for null
// data, kNullArgument without a sequence parameter set, kNothingToDo for lengths past the data,
// too many sets or another codec.
int32_t BuildAvcConfig(CH264SpecificBoxAtom& avcC, uint32_t codec, const uint8_t* data, uint32_t length);

}  // namespace mp4box
