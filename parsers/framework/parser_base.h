// The root of the stream parsers: one per input stream, owned by the stream's buffer, which
// pushes the elementary-stream bytes with their time marks. A parser cuts them into access
// units or frames and hands the samples back to its owner.
#pragma once

#include <cstdint>

#include "parsers/framework/frame_sequence.h"
#include "parsers/framework/parser_callback.h"
#include "parsers/framework/shifted_buffer.h"
#include "parsers/framework/visitor.h"

class CEncryptedParser;

class CMP4StreamParserBase : public IVisitor::IVisitDispatch {
 public:
  using CFrameSequenceBase = ::CFrameSequenceBase;

  explicit CMP4StreamParserBase(CParserCallBack* owner) : owner(owner) {}
  CMP4StreamParserBase(const CMP4StreamParserBase&) = delete;
  CMP4StreamParserBase& operator=(const CMP4StreamParserBase&) = delete;

  void Accept(IVisitor& visitor) override { visitor.VisitParser(*this); }
  ~CMP4StreamParserBase() override = default;
  // Sub-sample input is taken by the parsers that know it; the others ignore it.
  virtual int32_t PushSubSamples(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                 uint32_t count, const uint32_t* sizes);
  // Queues the bytes with their times and cuts what is complete. -28 for null data with a
  // size, -29 when the input cannot take the bytes (then nothing is parsed).
  virtual int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                           uint32_t extra);
  // Room in the input for the next push of `size` bytes, for a reader that reads them there:
  // PushData from that place takes them without a copy. Null when the input cannot take them.
  uint8_t* GetWriteArea(uint32_t size) { return input.WriteArea(size); }
  // Cuts the rest as the last units, then resets. The status of the last cut when it
  // failed (-29 when memory ran out: the units it could not hand on are lost), else Reset's.
  virtual int32_t EndOfStream();
  virtual int32_t Reset();
  // Size in pictures of the oldest complete group not yet taken; 0 when none or not tracked.
  virtual uint32_t PeekPendingEntry() { return 0; }
  // Removes that group; false when there is none.
  virtual bool PopPendingEntry() { return false; }
  virtual bool HasNoGroupSizes() { return false; }
  virtual uint64_t GetPictureCounter() { return 0; }
  // The per-sample encryption records of a parser that drives its stream's encryption
  // applier; null for parsers whose samples would go out clear.
  virtual CEncryptedParser* EncryptionRecords() { return nullptr; }
  // drop_frame_flag of the stream's last group header; 0 when the codec has none.
  virtual uint8_t GetDropFrameFlag() { return 0; }
  // The codec's splitter: cuts every complete unit from the input and hands it on; with
  // final set, the bytes left are the last unit where the codec allows.
  virtual int32_t Parse(bool final) = 0;

  // Lowers (or raises, up to the storage's bound) the bytes the input may hold unread.
  void SetInputLimit(uint64_t bytes) { input.SetInputLimit(bytes); }

 protected:
  mux_mp4_CShiftedBuffer input;
  CParserCallBack* owner;
};
