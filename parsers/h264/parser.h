// The H.264 parser: turns an Annex B byte stream into one length-prefixed sample per coded
// frame (or complementary field pair), with picture type, sync flag and times, and counts the
// pictures of each group between sync samples for the engine's interleaving.
//
// Bytes are scanned once: each NAL unit is classified and walked as soon as the next start
// code shows where it ends, and an access unit is emitted as soon as the first NAL unit of
// the next one has been walked.
#pragma once

#include <cstdint>
#include <deque>

#include "parsers/framework/encrypted_parser.h"
#include "parsers/framework/front_queue.h"
#include "parsers/framework/parser_video.h"
#include "parsers/h264/byte_source.h"
#include "parsers/h264/nal_item.h"
#include "parsers/h264/options.h"
#include "parsers/h264/picture_timing.h"
#include "parsers/h264/slice_state.h"
#include "parsers/h264/start_code.h"

class CMP4StreamParserH264 : public CMP4StreamParserVideo, public CEncryptedParser {
 public:
  explicit CMP4StreamParserH264(CParserCallBack* owner);
  // Every sample lasts 1 / frameRate seconds; a rate that is not positive gives no fixed
  // duration.
  CMP4StreamParserH264(CParserCallBack* owner, double frameRate);
  CEncryptedParser* EncryptionRecords() override { return this; }

  // Drops the input, the walked units and the queued pictures; parameter sets and group
  // counts stay.
  int32_t Reset() override;
  // Reads the push where it lies: only the bytes of the last, unfinished access unit are
  // copied to the input (and the rest of a NAL unit begun by earlier pushes, when its header
  // alone does not classify it). A push read into the input's write area stays there.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  int32_t Parse(bool final) override;
  // 1 once a bi-predicted picture has been emitted.
  uint32_t GetStreamConstant() override { return hasBSlices; }
  uint32_t PeekPendingEntry() override { return pendingGroups.empty() ? 0 : pendingGroups.front(); }
  bool PopPendingEntry() override;
  uint64_t GetPictureCounter() override { return totalPictures; }

  int64_t GetFixedFrameDuration() const { return fixedFrameDuration; }
  uint32_t BufferedBytes() const { return input.GetSize(); }
  uint32_t QueuedPictures() const { return pictures.Count(); }

 private:
  // Classifies and walks the open NAL unit, now known to be [position, position + size),
  // unless its header did so already. -29 with nothing changed when it cannot be kept.
  int32_t TakeNal(uint64_t position, uint32_t size);
  // Classifies and walks the open NAL unit from its first bytes when they settle it, so that
  // the access unit before it can go out while its bytes still lie in the push. Tried once
  // per unit, once enough of it is at hand.
  int32_t TryOpenSliceHead();
  // Finds the next start code after floor from *scan on, in the input while the scan is
  // within its bytes, then in the push.
  bool FindStartCode(uint64_t floor, uint64_t* scan, H264StartCode* code) const;
  // Moves the access-unit boundaries on by one classified item.
  void Walk(const H264NalItem& item);
  void OpenPicture(bool field, int32_t pictureOrderCount);
  void CutAt(uint64_t position);
  // Emits the access unit before the pending cut; on failure it stays pending.
  int32_t EmitCut();
  int32_t EmitAccessUnit(size_t itemCount, uint32_t byteCount, int32_t pictureOrderCount);
  void ConsumeTo(uint64_t position);
  // The bytes at hand from readPosition on, and their end: the input's, and while a push is
  // read in place, the push's.
  H264ByteSource Bytes() const;
  uint64_t EndPosition() const;

  CH264NalClassifier classifier;
  CMP4SliceState sliceState;
  CH264FrameSequence pictures;
  FrontQueue<H264NalItem> items;  // walked and not yet emitted, in stream order
  uint64_t readPosition = 0;      // stream position of the input's read pointer
  // While a push is read in place: its bytes and the stream position of its first byte, from
  // which on bytes are read where they lie. The input holds the bytes before it, and copies
  // of its first bytes (so that a start code across the seam is found there).
  const uint8_t* inPlace = nullptr;
  uint64_t inPlacePosition = 0;
  uint32_t inPlaceSize = 0;
  uint64_t scanFrom = 0;          // where the start-code search goes on
  bool nalOpen = false;           // openNal starts a NAL unit whose end is not known yet
  H264StartCode openNal{};
  enum class OpenNalStage : uint8_t {
    kUnread,       // not classified yet
    kHeadTried,    // its first bytes did not settle it: it is classified at its end
    kWalked,       // classified and walked from its first bytes; its item is the newest
    kWalkedDropped,
  };
  OpenNalStage openStage = OpenNalStage::kUnread;
  uint8_t headCopy[64];  // the first bytes of an open NAL unit across the seam
  // Read from the owner at the first access unit of each call of Parse.
  H264NalOptions nalOptions;
  bool optionsRead = false;

  bool pictureOpen = false;
  bool singleField = false;  // the open picture is one field, waiting for its pair
  int32_t pictureOrderCount = 0;
  bool deferredCut = false;  // an access-unit start seen between the two fields
  uint64_t deferredPosition = 0;

  bool cutPending = false;
  uint64_t cutPosition = 0;
  int32_t cutOrderCount = 0;

  uint64_t totalPictures = 0;
  uint32_t groupPictures = 0;
  std::deque<uint32_t> pendingGroups;
  uint32_t hasBSlices = 0;
  int64_t fixedFrameDuration = 0;
};
