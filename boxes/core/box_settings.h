// The box settings record: the engine's view of the muxer settings that every box of its movie
// tree reads (mode flags, forced stream options, fragmented flag, compatibility profile, video
// rate). Plain data, 152 bytes; the engine owns one and hands its address down the tree.
#pragma once

#include <cstddef>
#include <cstdint>

struct mp4_box_settings {
  uint32_t valid;  // always 1 once built
  uint32_t reserved0;
  uint32_t bIsISMACompatibility;
  uint32_t bISForSonyPSP;
  uint32_t bIsForiPod;
  uint32_t bIsGenericMP4;
  uint32_t bIsSonyPcm;
  uint32_t bIsQuickTimeFormat;
  uint32_t bIsMJ2Format;
  uint32_t bIsFlashFormat;
  uint32_t bKeepAUDelimiter;
  uint32_t bKeepPS;
  uint32_t bRemoveSEI;
  uint32_t bSmallAtoms;
  uint32_t nMedia_time_offset;
  uint32_t bRemoveFiller;
  uint32_t audioOffsetMs;
  uint32_t reserved1;
  double inputVideoTimescale;
  uint32_t reserved2;
  int32_t timecodeStart;  // seconds; 0 = no QuickTime timecode track
  uint8_t metadataParameters[32];
  int64_t creationTime;  // seconds since 1970-01-01 UTC
  uint8_t fragmented;
  uint8_t bufferingMode;
  uint8_t reserved3[2];
  uint32_t compatibilityProfile;
  uint32_t videoRateNumerator;
  uint32_t videoRateDenominator;
  uint32_t reserved4[2];
};

static_assert(sizeof(mp4_box_settings) == 152, "box settings record layout");
static_assert(offsetof(mp4_box_settings, inputVideoTimescale) == 72, "box settings record layout");
static_assert(offsetof(mp4_box_settings, creationTime) == 120, "box settings record layout");
static_assert(offsetof(mp4_box_settings, compatibilityProfile) == 132, "box settings record layout");

// Compatibility profiles 9 (encrypted) and 10 (clear) write DECE CFF files.
inline bool IsDeceProfile(const mp4_box_settings& s) { return s.compatibilityProfile == 9 || s.compatibilityProfile == 10; }
