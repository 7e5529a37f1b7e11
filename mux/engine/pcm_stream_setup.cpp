#include "mux/engine/pcm_stream_setup.h"

#include "boxes/core/box_status.h"
#include "mux/engine/status.h"
#include "spl/pcm/dvd_lpcm_header.h"
#include "spl/pcm/qv_aes3_header.h"
#include "spl/pcm/qv_lpcm_header.h"
#include "spl/pcm/wave_header.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr int32_t kRecordFilled = 1;
constexpr int32_t kNeedsMoreData = 11;
// The configuration kind code of WAVE records.
constexpr uint32_t kWaveConfigurationKind = 56;

// The sample period is the parser's to settle (one video frame's audio per sample), so the
// record leaves the frame period open.
void FillPcmFields(mp4_stream_info& info, uint32_t codec, uint32_t rate, uint32_t channels, uint32_t bits) {
  info.handler = FourCC("soun");
  info.codec = codec;
  info.rate = rate;
  info.channels = static_cast<uint8_t>(channels);
  info.sample_size = bits;
  info.frame_period = 0;
}

// Samples of 20 bits travel in 3 bytes: the entry describes them as 24-bit samples.
uint32_t ContainerBits(uint32_t bits) { return SPL_PCM::BytesPerSample(bits) * 8; }

int32_t FromWave(const SPL_Wave::WaveStreamDetector& wave, StreamRecord& record, PcmFraming* framing) {
  const SPL_Wave::WaveHdr& h = wave.header;
  // Little-endian samples stay "sowt" in every mode; where big-endian entries are required
  // the parser reverses them.
  FillPcmFields(record.info(), FourCC("sowt"), h.sampleRate, h.channels, h.bitsPerSample);
  record.SetConfigurationKind(kWaveConfigurationKind);
  framing->skip = wave.search.offset + h.headerLength;
  framing->payload = h.dataSize;
  return kRecordFilled;
}

}  // namespace

bool IsPcmRecordCodec(uint32_t codec) {
  return codec == FourCC("twos") || codec == FourCC("sowt") || codec == FourCC("lpcm");
}

int32_t SetupPcmRecordByDetection(const uint8_t* data, uint32_t size, bool sonyPcm, mp4mux_printf_fn wrn_printf,
                                  StreamRecord& record, PcmFraming* framing) {
  *framing = PcmFraming();
  SPL_Wave::WaveStreamDetector wave;
  if (wave.Detect(data, size)) return FromWave(wave, record, framing);
  if (wave.unsupportedFormat) {
    if (wrn_printf) wrn_printf("WAVE format tag 0x%04X is not integer PCM of 16 or 24 bits\n", wave.unsupportedTag);
    return kStreamNotSupported;
  }
  const bool waveMayFollow = wave.search.needsMoreData;

  SPL_QV_LPCM::QV_LPCMStreamDetector lpcm;
  if (lpcm.Detect(data, size)) {
    const SPL_QV_LPCM::QV_LPCMHdr& h = lpcm.header;
    FillPcmFields(record.info(), FourCC("lpcm"), h.sampleRate, h.channels, ContainerBits(h.bitsPerSample));
    framing->skip = lpcm.search.offset + SPL_QV_LPCM::QV_LPCMHdr::kHeaderBytes;
    return kRecordFilled;
  }

  SPL_QV_AES3::QV_AES3StreamDetector aes3;
  if (aes3.Detect(data, size)) {
    const SPL_QV_AES3::QV_AES3Hdr& h = aes3.header;
    FillPcmFields(record.info(), FourCC("twos"), h.sampleRate, h.channels, ContainerBits(h.bitsPerSample));
    framing->skip = SPL_QV_AES3::QV_AES3Hdr::kHeaderBytes;
    framing->framing_header = true;
    return kRecordFilled;
  }

  if (sonyPcm) {
    // 20- and 24-bit DVD LPCM samples are grouped in pairs, not plain big-endian words: only
    // 16-bit streams are taken, at the header's rate and channel count.
    SPL_LPCM::LPCMStreamDescriptor dvd;
    dvd.header.Parse(data, size);
    if (dvd.GetResult() == 1 && dvd.header.bitsPerSample == 16) {
      FillPcmFields(record.info(), FourCC("twos"), dvd.header.sampleRate, dvd.header.channels, 16);
      framing->skip = SPL_LPCM::LPCMHdr::kHeaderBytes;
      return kRecordFilled;
    }
  }
  return waveMayFollow ? kNeedsMoreData : 0;
}

int32_t CompleteHostPcmRecord(StreamRecord& record) {
  mp4_stream_info& info = record.info();
  const bool depthKnown = info.sample_size == 16 || info.sample_size == 20 || info.sample_size == 24;
  if (!(info.rate >= 1.0 && info.rate < 4294967296.0) || info.channels == 0 || !depthKnown) return kEngineInvalid;
  info.sample_size = ContainerBits(info.sample_size);
  info.frame_period = 0;
  return 0;
}

}  // namespace mp4mux
