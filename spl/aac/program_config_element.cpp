#include "spl/aac/program_config_element.h"

#include "spl/bitstream_reader.h"

namespace SPL_AAC {
namespace {

constexpr uint32_t kProgramConfigElementId = 5;

// Moves fields from the block to the configuration, counting the bits of both sides for the
// byte alignment.
class FieldCopier {
 public:
  FieldCopier(const uint8_t* block, uint32_t size, SPL::BitstreamWriter& writer, uint32_t writtenBits)
      : reader_(false), writer_(writer), written_(writtenBits) {
    reader_.Init(block, size);
  }

  uint32_t Skip(uint32_t n) {
    read_ += n;
    return reader_.GetBits(n);
  }
  uint32_t Take(uint32_t n) {
    const uint32_t value = Skip(n);
    writer_.PutBits(value, static_cast<uint8_t>(n));
    written_ += n;
    return value;
  }
  // Both sides to their next byte boundary: the block's bits are dropped, the
  // configuration's are zero.
  void Align() {
    if (read_ % 8 != 0) Skip(8 - read_ % 8);
    if (written_ % 8 != 0) {
      writer_.PutBits(0, static_cast<uint8_t>(8 - written_ % 8));
      written_ += 8 - written_ % 8;
    }
  }
  bool Failed() const { return reader_.IsOverrun() || reader_.HasError() || writer_.HasError(); }

 private:
  SPL::BitstreamReader reader_;
  SPL::BitstreamWriter& writer_;
  uint32_t read_ = 0;
  uint32_t written_;
};

}  // namespace

uint32_t CopyLeadingProgramConfigElement(const uint8_t* block, uint32_t size, SPL::BitstreamWriter& writer,
                                         uint32_t writtenBits) {
  if (!block || size == 0) return 0;
  FieldCopier copier(block, size, writer, writtenBits);
  if (copier.Skip(3) != kProgramConfigElementId) return 0;
  copier.Take(4);  // element_instance_tag
  copier.Take(2);  // object_type
  copier.Take(4);  // sampling_frequency_index
  const uint32_t front = copier.Take(4);
  const uint32_t side = copier.Take(4);
  const uint32_t back = copier.Take(4);
  const uint32_t lfe = copier.Take(2);
  const uint32_t associated = copier.Take(3);
  const uint32_t couplings = copier.Take(4);
  if (copier.Take(1)) copier.Take(4);  // mono_mixdown_element_number
  if (copier.Take(1)) copier.Take(4);  // stereo_mixdown_element_number
  if (copier.Take(1)) copier.Take(3);  // matrix_mixdown_idx, pseudo_surround_enable
  // Every element tag is copied; the front, side and back elements give one channel, or two
  // when is_cpe is set.
  uint32_t channels = lfe;
  for (uint32_t i = 0; i < front + side + back; ++i) {
    channels += copier.Take(1) ? 2 : 1;  // is_cpe
    copier.Take(4);
  }
  for (uint32_t i = 0; i < lfe + associated; ++i) copier.Take(4);
  for (uint32_t i = 0; i < couplings; ++i) copier.Take(5);  // ind_sw and element tag
  copier.Align();
  const uint32_t commentBytes = copier.Take(8);
  for (uint32_t i = 0; i < commentBytes && !copier.Failed(); ++i) copier.Take(8);
  return copier.Failed() ? 0 : channels;
}

}  // namespace SPL_AAC
