// The AMR / AMR-WB parser of the storage format: the file magic once, then one 20-ms sample
// per frame, sized by its own frame type, so mode changes and DTX frames (SID, no data) come
// out whole.
#pragma once

#include <cstdint>

#include "parsers/framework/parser_audio.h"

class CMP4StreamParserAMR : public CMP4StreamParserAudio {
 public:
  explicit CMP4StreamParserAMR(CParserCallBack* owner) : CMP4StreamParserAudio(owner) {}

  // -30 for a stream that does not start with an AMR magic: it is dropped, up to its end.
  int32_t Parse(bool final) override;
  int32_t Reset() override;
  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  // Takes the magic at the read pointer: 1 when taken, 0 when more data must tell, -30 when
  // there is none.
  int32_t TakeMagic(bool final);
  // Emits every whole frame of the input and consumes it; bytes of reserved frame types are
  // passed over one by one. The first failure of an emitted frame.
  int32_t EmitFrames(bool final);

  enum class Stage { kMagic, kFrames, kRefused };
  Stage stage_ = Stage::kMagic;
  bool wideBand_ = false;
};
