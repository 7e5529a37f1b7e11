// mp4MuxAuxInfo: metadata for the muxer and the stream ID of an input.
#include <cstring>

#include "mux/api/mux_handle.h"

namespace mp4mux {
namespace {

enum AuxInfoId : uint32_t {
  kRequiredMetadata = 1,
  kMetadataItem = 2,
  kAssetInformation = 4,
};

bool NameStartsWith(const char* name, const char* prefix) {
  return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The last input given by that stream, or whose file name begins with that name, wins.
void LookUpStream(const MuxHandle* h, void* buffer) {
  mp4_stream_lookup lookup;
  std::memcpy(&lookup, buffer, sizeof(lookup));
  bool found = false;
  uint32_t stream_id = 0;
  for (uint32_t i = 0; i < h->input_count; ++i) {
    const MuxInputStream* input = h->inputs[i];
    if ((lookup.stream && input->stream == lookup.stream) || (lookup.name && NameStartsWith(input->name, lookup.name))) {
      stream_id = input->stream_id;
      found = true;
    }
  }
  if (found) std::memcpy(static_cast<uint8_t*>(buffer) + offsetof(mp4_stream_lookup, stream_id), &stream_id, sizeof(stream_id));
}

}  // namespace
}  // namespace mp4mux

extern "C" int32_t mp4MuxAuxInfo(MuxHandle* h, int32_t, uint32_t id, void* buffer, uint32_t size) {
  using namespace mp4mux;
  if (!h || !buffer || !h->muxer) return 1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  switch (id) {
    case kRequiredMetadata: {
      // A document that does not parse would be written as it is: the host learns of it.
      const int32_t status = h->muxer->SetRequiredMetadata(bytes, size);
      if (status >= 0) return 0;
      h->host.err_printf("M448:Required metadata document refused, code %d", static_cast<int>(status));
      return 1;
    }
    case kMetadataItem:
      return h->muxer->AddMetadataItem(bytes, size);
    case MP4MUX_AUX_STREAM_LOOKUP:
      if (size == MP4MUX_AUX_STREAM_LOOKUP_SIZE) LookUpStream(h, buffer);
      return 0;
    case kAssetInformation:
      return h->muxer->SetAssetInformation(bytes, size);
    default:
      return 0;
  }
}
