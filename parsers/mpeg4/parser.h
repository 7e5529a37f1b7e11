// The MPEG-4 visual parser: one sample per VOP, with the headers before a VOP (sequence,
// object, layer, group of VOPs, user data) in the VOP's sample, or cut out for players that
// read them from the sample description only. VOPs are timed by their modulo time base and
// time increment in the layer's resolution unless the input's marks give times; groups run
// from one I-VOP to the next and are delivered in decode order, timed in presentation order.
//
// Bytes are scanned once: the scan position, the current unit's VOP and the place where the
// headers of the next unit begin are kept between pushes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/parser_video.h"
#include "spl/mpeg4/object_headers.h"
#include "spl/mpeg4/time_state.h"
#include "spl/mpeg4/vol.h"
#include "spl/mpeg4/vop.h"
#include "spl/sync_scanners.h"

class CMP4StreamParserMPEG4 : public CMP4StreamParserVideo {
 public:
  explicit CMP4StreamParserMPEG4(CParserCallBack* owner);

  // Drops the input, the queued and held VOPs and the clock; the layer stays.
  int32_t Reset() override;
  int32_t Parse(bool final) override;
  // 1 once a B-VOP has been emitted.
  uint32_t GetStreamConstant() override { return hasBFrames; }
  uint32_t PeekPendingEntry() override { return pendingGroups.empty() ? 0 : pendingGroups.front(); }
  bool PopPendingEntry() override;
  bool HasNoGroupSizes() override { return true; }

  // The last valid layer; not valid before one was read.
  const SPL_MPEG4::MPEG4HdrVidObjLayer& Vol() const { return vol; }
  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // A VOP found in the input, with its time in 100-ns units.
  struct Vop {
    SPL_MPEG4::MPEG4HdrVidObjPlane header;
    int64_t time = 0;
  };

  // Reads the header at p (offset at); false, with the scan stopped there, when it needs more
  // data of a non-final call.
  bool ReadHeaderAt(uint32_t at, bool final, bool strip, int32_t* status);
  // The VOP at `at` begins a unit: the unit of the current VOP, when there is one, goes out.
  int32_t StartUnit(uint32_t at, const Vop& vop);
  // Removes the header at `at` up to the next start code (or, final, the end of the input).
  // False when that start code is not there yet.
  bool CutHeader(uint32_t at, bool final);
  void ConsumeFront(uint32_t n);
  void DropUndescribed();
  int32_t EmitFinal();
  int32_t EmitVop(const uint8_t* data, uint32_t size, const Vop& vop, bool final);
  int32_t AddFrame(std::unique_ptr<CMP4BufferedSampleEx>& sample, uint64_t key);
  int32_t AddHeld();
  int32_t CloseGroup(int64_t endTime);

  SPL_MPEG4::MPEG4Parser scanner{4};
  std::unique_ptr<CMP4BufferedSampleEx> heldSample;  // an I-VOP waiting for its group to close
  uint64_t heldKey = 0;
  SPL_MPEG4::MPEG4HdrVidObjLayer vol;
  SPL_MPEG4::MPEG4HdrVisObjStart visualObject;
  SPL_MPEG4::MPEG4VopClock clock;
  std::deque<uint32_t> pendingGroups;
  uint32_t hasBFrames = 0;

  // Scan state, in offsets from the input's read pointer.
  uint32_t scanOffset = 0;
  bool hasVop = false;       // the input begins with the unit of `current`
  Vop current;
  uint32_t nextUnit = kNone;  // first header after the current VOP: where the next unit begins
  // A VOP whose unit could not start because the unit before it failed to go out.
  bool waiting = false;
  Vop waitingVop;
  uint32_t waitingAt = 0;
  // Before the first layer, bytes before a sequence, object or layer header are dropped.
  bool described = false;
};
