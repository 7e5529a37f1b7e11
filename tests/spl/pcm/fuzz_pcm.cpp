// Drives the PCM framing headers and detectors over arbitrary bytes: the RIFF/WAVE, "LPCM",
// "AES3" and DVD LPCM headers at the start and at every tag, and the three detectors. Checks
// that what they report stays inside the input and describes whole sample frames.
#include <cstdint>
#include <cstdlib>

#include "spl/pcm/dvd_lpcm_header.h"
#include "spl/pcm/qv_aes3_header.h"
#include "spl/pcm/qv_lpcm_header.h"
#include "spl/pcm/wave_header.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckWave(const SPL_Wave::WaveHdr& h, uint32_t size) {
  if (!h.IsValid()) return;
  Check(h.headerLength <= size && h.headerLength <= SPL_Wave::WaveHdr::kMaxHeaderBytes);
  Check(h.channels != 0 && h.sampleRate != 0 && (h.bitsPerSample == 16 || h.bitsPerSample == 24));
  Check(h.BytesPerFrame() != 0);
}

template <class Header>
void CheckFramed(const Header& h) {
  if (h.IsValid()) Check(h.channels >= 1 && h.channels <= 8 && h.BytesPerFrame() != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = size > (1u << 24) ? (1u << 24) : static_cast<uint32_t>(size);
  SPL_Wave::WaveHdr wave;
  wave.Parse(data, n);
  CheckWave(wave, n);
  SPL_QV_LPCM::QV_LPCMHdr lpcm;
  lpcm.Parse(data, n);
  CheckFramed(lpcm);
  SPL_QV_AES3::QV_AES3Hdr aes3;
  aes3.Parse(data, n);
  CheckFramed(aes3);
  SPL_LPCM::LPCMHdr dvd;
  if (dvd.Parse(data, n)) Check(dvd.channels >= 1 && dvd.channels <= 8 && dvd.bitsPerSample != 0);

  SPL_Wave::WaveStreamDetector waveDetector;
  if (waveDetector.Detect(data, n)) {
    Check(waveDetector.search.offset < n && waveDetector.GetDataSize() == n - waveDetector.search.offset);
    CheckWave(waveDetector.header, n - waveDetector.search.offset);
  }
  SPL_QV_LPCM::QV_LPCMStreamDetector lpcmDetector;
  if (lpcmDetector.Detect(data, n)) {
    Check(lpcmDetector.search.offset + SPL_QV_LPCM::QV_LPCMHdr::kHeaderBytes <= n);
    CheckFramed(lpcmDetector.header);
  }
  SPL_QV_AES3::QV_AES3StreamDetector aes3Detector;
  if (aes3Detector.Detect(data, n)) Check(n >= SPL_QV_AES3::QV_AES3Hdr::kHeaderBytes);
  return 0;
}
