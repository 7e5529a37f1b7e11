// Stands in for the engine until track set-up and writing exist: a muxer built on it cannot
// be initialised, so mp4MuxNew reports "unsupported" instead of producing a broken file.
#include <new>

#include "mux/mux_engine.h"

namespace mp4mux {
namespace {

constexpr int32_t kUnsupported = -25;

// Holds no state, so no call affects a later one. Refused calls leave their arguments untouched:
// the out-pointers of AddSample, ReadReordered, AddStreamInfo and AddMetadataItem keep whatever
// the caller had stored there, so read them only after a successful status.
class PlaceholderEngine final : public IMuxEngine {
 public:
  int32_t Init() override { return kUnsupported; }
  int32_t Reset() override { return kUnsupported; }
  void SetAnnouncedStreams(uint32_t) override {}
  // Stays 0 whatever SetAnnouncedStreams was given, since that call stores nothing.
  uint32_t GetAnnouncedStreams() const override { return 0; }
  void SetInputMode(bool, bool) override {}
  int32_t AddSample(uint32_t*, const mp4_data_record*, uint32_t*) override { return kUnsupported; }
  bool IsFinishing() const override { return false; }
  int32_t EndOfStream(uint32_t) override { return kUnsupported; }
  void InputConsumed(uint64_t) override {}
  int32_t ReadReordered(uint8_t*, uint32_t, uint32_t*) override { return kUnsupported; }
  int32_t StartOutput() override { return kUnsupported; }
  int32_t AddStreamInfo(const mp4_stream_info&, uint32_t*) override { return kUnsupported; }
  int32_t SetStreamSettings(mp4_stream_info*) override { return kUnsupported; }
  int32_t RemoveStream(uint32_t) override { return kUnsupported; }
  int32_t DumpSamples(FILE*) override { return kUnsupported; }
  int32_t SetRequiredMetadata(const uint8_t*, uint32_t) override { return kUnsupported; }
  int32_t AddMetadataItem(const uint8_t*, uint32_t, uint32_t*) override { return kUnsupported; }
  // Answers 0 and not kUnsupported, even after SetRequiredMetadata, which keeps nothing.
  int32_t HasRequiredMetadata() override { return 0; }
  int32_t SetAssetInformation(const uint8_t*, uint32_t) override { return kUnsupported; }
  TrackCounts GetTrackCounts() const override { return {}; }
};

}  // namespace

// Neither argument is used or kept. The result is null when memory runs out, and otherwise belongs
// to the caller.
IMuxEngine* CreateMuxEngine(IMuxEngineOwner&, void*) { return new (std::nothrow) PlaceholderEngine; }

}  // namespace mp4mux
