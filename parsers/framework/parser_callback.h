// The interface a parser holds as its owner (the stream's buffer): it takes finished samples
// and answers the per-stream settings and the stream's encryption objects.
#pragma once

#include <cstdint>

class CMP4BufferedSample;
class IDrmEncryptionApplier;
class IDrmEncryptionProvider;
class SampleBlockPool;
struct mp4_box_settings;

class CParserCallBack {
 public:
  virtual ~CParserCallBack() = default;
  // Hands a finished sample over; the owner owns it from then on. -29 when the owner cannot
  // queue it: the sample then stays the caller's, to be handed over again later.
  virtual int32_t AddSample(CMP4BufferedSample* sample) = 0;
  virtual uint32_t IsPcmFrameMode() = 0;
  virtual uint32_t GetIsMJ2Format() = 0;
  virtual uint32_t GetKeepAUDelimiter() = 0;
  virtual uint32_t GetKeepPS() = 0;
  virtual uint32_t GetRemoveSEI() = 0;
  virtual uint32_t GetRemoveFiller() = 0;
  virtual uint8_t GetHostStreamInfo() = 0;
  virtual uint32_t GetIsForiPod() = 0;
  virtual uint32_t GetIsQuickTimeFormat() = 0;
  virtual void SetKeepPS(uint32_t value) = 0;
  virtual uint32_t GetAudioOffsetMs() = 0;
  virtual mp4_box_settings* GetSettingsView() = 0;
  // Null when the stream is not encrypted.
  virtual IDrmEncryptionApplier* GetEncryptionApplier() = 0;
  // Null when no provider is set.
  virtual IDrmEncryptionProvider* GetEncryptionProvider() = 0;
  // Where the stream's sample blocks come from; null: from the heap.
  virtual SampleBlockPool* GetSampleBlockPool() = 0;
  // Passes one line about damaged input (ending in a newline) on to the host's warnings.
  virtual void Warn(const char* line) = 0;
};
