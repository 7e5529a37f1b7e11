// The ISO/IEC 14496-1 descriptors MP4 files carry in 'esds' and 'iods' boxes and in object
// descriptor commands: object descriptors (tags 0x01 and 0x11), the ES descriptor (0x03),
// DecoderConfigDescriptor (0x04), SLConfigDescriptor (0x06), ES_ID_Ref (0x0F) and the MPEG-2
// systems IOD descriptor (0x1D) around an InitialObjectDescriptor (0x02).
//
// Every descriptor is its tag, an expandable size of 1 to 4 bytes (7 bits each, high bit set
// while another byte follows) and a body of that size. Readers take a descriptor only when
// its body lies inside the bytes given and holds its fixed fields; they start from a cleared
// object. Writers write the shortest size field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spl/bitstream_writer.h"
#include "spl/mpeg4/decoder_specific_info.h"

namespace SPL_MPEG4 {

// Descriptors nested deeper than this are skipped unread: the depth of a walk is bounded by
// the reader, not by its input.
constexpr uint32_t kMaxNesting = 16;

// Where the descriptor at data lies.
struct DescriptorSpan {
  uint8_t tag = 0;
  uint32_t headerBytes = 0;  // tag and size field
  uint32_t bodyBytes = 0;
  uint32_t Total() const { return headerBytes + bodyBytes; }
};
// False when the size field is cut short, longer than 4 bytes, or the body passes `size`.
bool ReadDescriptorSpan(const uint8_t* data, uint32_t size, DescriptorSpan* span);

class MPEG4DescriptorIOD;
class MPEG4DescriptorOD;
class MPEG4DescriptorES;
class MPEG4DescriptorSLConfig;
class MPEG4DescriptorDecoderConfig;

// Walks a sequence of descriptors and hands each one it reads to a callback; descriptors it
// does not know, or that do not read, are stepped over by their size, and the walk stops
// where a size passes the end.
class MPEG4DescriptorParser {
 public:
  virtual ~MPEG4DescriptorParser() = default;
  virtual void OnIOD(const MPEG4DescriptorIOD&) {}
  virtual void OnOD(const MPEG4DescriptorOD&) {}
  virtual void OnES(const MPEG4DescriptorES&) {}
  virtual void OnSLConfig(const MPEG4DescriptorSLConfig&) {}
  virtual void OnDecoderConfig(const MPEG4DescriptorDecoderConfig&) {}
  virtual void OnEsIdRef(uint16_t) {}

  void ParseDescriptors(const uint8_t* data, uint32_t size);
  // How many descriptors enclose this one; a walk reads one level deeper than its owner.
  void SetNesting(uint32_t nesting) { nesting_ = nesting; }

 protected:
  // Clearing a descriptor keeps its place in the nesting.
  template <class T>
  static void ClearKeepingNesting(T& descriptor) {
    const uint32_t nesting = descriptor.nesting_;
    descriptor = T();
    descriptor.nesting_ = nesting;
  }

  uint32_t nesting_ = 0;

 private:
  // Reads the descriptor at data into a fresh object of its kind; false when it does not read.
  bool ReadOne(const DescriptorSpan& span, const uint8_t* data, uint32_t size, uint32_t& consumed);
};

class MPEG4DescriptorSLConfig {
 public:
  static constexpr uint8_t kTag = 0x06;
  virtual ~MPEG4DescriptorSLConfig() = default;
  virtual void Clear() { *this = MPEG4DescriptorSLConfig(); }
  virtual bool IsSet() const { return set; }
  bool Read(const uint8_t* data, uint32_t size, uint32_t& consumed);
  bool Write(SPL::BitstreamWriter& writer) const;

  uint8_t predefined = 0;
  uint8_t useAccessUnitStartFlag = 0, useAccessUnitEndFlag = 0, useRandomAccessPointFlag = 0,
          hasRandomAccessUnitsOnlyFlag = 0, usePaddingFlag = 0, useTimeStampsFlag = 0, useIdleFlag = 0,
          durationFlag = 0;
  uint32_t timeStampResolution = 0, OCRResolution = 0;
  uint8_t timeStampLength = 0, OCRLength = 0, AU_Length = 0, instantBitrateLength = 0,
          degradationPriorityLength = 0, AU_seqNumLength = 0, packetSeqNumLength = 0;
  uint32_t timeScale = 0;
  uint16_t accessUnitDuration = 0, compositionUnitDuration = 0;
  // The low 64 bits of stamps written with more than 64 bits.
  uint64_t startDecodingTimeStamp = 0, startCompositionTimeStamp = 0;
  bool set = false;
};

class MPEG4DescriptorDecoderConfig : public MPEG4DescriptorParser {
 public:
  static constexpr uint8_t kTag = 0x04;
  virtual void Clear();
  virtual bool IsSet() const { return set; }
  bool Read(const uint8_t* data, uint32_t size, uint32_t& consumed);
  bool Write(SPL::BitstreamWriter& writer) const;

  uint8_t objectTypeIndication = 0;
  uint8_t streamType = 0;  // 6 bits
  uint8_t upStream = 0;
  uint32_t bufferSizeDB = 0;  // 24 bits
  uint32_t maxBitrate = 0, avgBitrate = 0;
  MPEG4DescriptorDecoderSpecificInfo decoderSpecificInfo;
  bool set = false;
};

class MPEG4DescriptorES : public MPEG4DescriptorParser {
 public:
  static constexpr uint8_t kTag = 0x03;
  void OnSLConfig(const MPEG4DescriptorSLConfig& sl) override { slConfig = sl; }
  void OnDecoderConfig(const MPEG4DescriptorDecoderConfig& config) override { decoderConfig = config; }
  virtual void Clear();
  virtual bool IsSet() const { return set; }
  bool Read(const uint8_t* data, uint32_t size, uint32_t& consumed);
  bool Write(SPL::BitstreamWriter& writer) const;

  uint16_t ES_ID = 0;
  uint8_t streamDependenceFlag = 0, URL_Flag = 0, OCRstreamFlag = 0, streamPriority = 0;
  uint16_t dependsOn_ES_ID = 0;
  std::string URLstring;
  uint16_t OCR_ES_Id = 0;
  MPEG4DescriptorSLConfig slConfig;
  MPEG4DescriptorDecoderConfig decoderConfig;
  bool set = false;
};

// An object descriptor: ObjectDescriptor (tag 0x01) or, in MP4 files, MP4_OD (0x11), whose
// streams are named by ES_ID_Ref descriptors instead of ES descriptors.
class MPEG4DescriptorOD : public MPEG4DescriptorParser {
 public:
  static constexpr uint8_t kTag = 0x01;
  static constexpr uint8_t kFileFormatTag = 0x11;
  void OnES(const MPEG4DescriptorES& es) override { esDescriptors.push_back(es); }
  void OnEsIdRef(uint16_t ref) override { esIdRefs.push_back(ref); }
  virtual void Clear();
  virtual bool IsSet() const { return set; }
  bool Read(const uint8_t* data, uint32_t size, uint32_t& consumed);
  // The ObjectDescriptor form (tag 0x01) with its ES descriptors.
  virtual bool Write(SPL::BitstreamWriter& writer) const;

  uint8_t tag = kTag;  // as read
  uint16_t ObjectDescriptorID = 0;  // 10 bits
  uint8_t URL_Flag = 0;
  std::string URLstring;
  std::vector<MPEG4DescriptorES> esDescriptors;
  std::vector<uint16_t> esIdRefs;
  bool set = false;
};

// The MPEG-2 systems IOD descriptor (tag 0x1D) and the InitialObjectDescriptor it holds.
class MPEG4DescriptorIOD : public MPEG4DescriptorParser {
 public:
  static constexpr uint8_t kTag = 0x1D;
  static constexpr uint8_t kInitialObjectDescriptorTag = 0x02;
  void OnES(const MPEG4DescriptorES& es) override { esDescriptors.push_back(es); }
  virtual void Clear();
  virtual bool IsSet() const { return set; }
  bool Read(const uint8_t* data, uint32_t size, uint32_t& consumed);

  uint8_t Scope_of_IOD_label = 0, IOD_label = 0;
  uint16_t ObjectDescriptorID = 0;  // 10 bits
  uint8_t URL_Flag = 0, includeInlineProfileLevelFlag = 0;
  std::string URLstring;
  uint8_t ODProfileLevelIndication = 0, sceneProfileLevelIndication = 0, audioProfileLevelIndication = 0,
          visualProfileLevelIndication = 0, graphicsProfileLevelIndication = 0;
  std::vector<MPEG4DescriptorES> esDescriptors;
  bool set = false;
};

// Helpers for the writers of descriptors: the tag and a reserved expandable size, then the
// size once the body is written.
bool BeginDescriptor(SPL::BitstreamWriter& writer, uint8_t tag, SPL::BitstreamWriter::LengthMark* mark);
bool EndDescriptor(SPL::BitstreamWriter& writer, const SPL::BitstreamWriter::LengthMark& mark);
// A URL field: a length byte and that many characters, at body[*at]; false when it passes
// bodyBytes. The writer takes URLs of up to 255 characters.
bool ReadUrl(const uint8_t* body, uint32_t bodyBytes, uint32_t* at, std::string* url);
void WriteUrl(SPL::BitstreamWriter& writer, const std::string& url);

}  // namespace SPL_MPEG4
