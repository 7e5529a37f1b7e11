// The provider's lifecycle through the exported functions: what creation refuses, one host
// request per track, tracks the host leaves clear, failures that must not give clear output,
// host appliers released exactly once, and what the configuration query fills.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drm/encryption_provider.h"
#include "drm/status.h"
#include "mp4mux.h"

namespace {

// The host's side, scripted; one host per test (the callbacks get no pointer of their own).
struct Host {
  int requests = 0;
  int32_t result = 0;
  uint32_t isEncrypted = 1;
  uint8_t ivSize = 16;
  bool zeroKid = false;
  bool giveApplier = false;
  int released = 0;
  bool coverWrongly = false;
  drm_key_record applierRecord{};  // the host applier's track record
  drm_key_record sampleRecord{};   // the record its samples report
};
Host g_host;

int32_t HostProcess(drm_host_applier*, const uint8_t*, uint32_t size, uint32_t phase, drm_unit_info* out) {
  if (phase != 2) return 0;
  static drm_subsample_pair pair;
  pair = {0, g_host.coverWrongly ? size + 1 : size};
  out->size = size;
  out->count = 1;
  out->pairs = &pair;
  out->keyRecord = &g_host.sampleRecord;
  return 0;
}
int32_t HostRelease(drm_host_applier*, drm_unit_info* info) {
  info->count = 0;
  info->pairs = nullptr;
  return 0;
}
int32_t HostKeyInfo(drm_host_applier*, drm_key_record** out) {
  *out = &g_host.applierRecord;
  return 0;
}
void HostFree(drm_host_applier*) { ++g_host.released; }
drm_host_applier g_table = {HostProcess, HostRelease, HostKeyInfo, HostFree};

int32_t TrackKey(void*, const drm_track_info*, drm_key_record** record, drm_host_applier** applier) {
  ++g_host.requests;
  drm_key_record& r = **record;
  r.isEncrypted = g_host.isEncrypted;
  r.ivSize = g_host.ivSize;
  if (!g_host.zeroKid) std::memset(r.kid, 0x11, 16);
  std::memset(r.key, 0x22, 16);
  if (g_host.giveApplier) *applier = &g_table;
  return g_host.result;
}

const uint8_t kPsshData[3] = {1, 2, 3};

drm_system_info System() {
  drm_system_info info{};
  std::memset(info.system_id, 0xAB, 16);
  info.data = kPsshData;
  info.size = sizeof kPsshData;
  return info;
}

drm_encryption_config Config(const drm_system_info* system, uint32_t scheme = 0) {
  drm_encryption_config config{};
  config.scheme = scheme;
  std::strcpy(config.base_location, "base");
  std::strcpy(config.purchase_location, "purchase");
  config.system_info = system;
  config.track_key = TrackKey;
  return config;
}

IDrmEncryptionProvider* ProviderOf(void* handle) { return *static_cast<IDrmEncryptionProvider**>(handle); }

class Provider : public ::testing::Test {
 protected:
  void SetUp() override { g_host = Host{}; }
  drm_system_info system = System();
};

TEST_F(Provider, CreationRefusals) {
  drm_encryption_config config = Config(&system, 2);
  EXPECT_EQ(drmCreateEncryptionProvider(&config), nullptr);  // scheme 2; nothing stays allocated
  EXPECT_EQ(drmCreateEncryptionProvider(nullptr), nullptr);
  config = Config(nullptr);
  EXPECT_EQ(drmCreateEncryptionProvider(&config), nullptr);
  config = Config(&system);
  config.track_key = nullptr;
  EXPECT_EQ(drmCreateEncryptionProvider(&config), nullptr);
  drmFreeEncryptionProvider(nullptr);
}

TEST_F(Provider, AsksOncePerTrackAndAgainAfterADecline) {
  drm_encryption_config config = Config(&system, 1);
  void* handle = drmCreateEncryptionProvider(&config);
  ASSERT_NE(handle, nullptr);
  IDrmEncryptionProvider* provider = ProviderOf(handle);
  const drm_track_info video{10, 1}, audio{2, 2};
  int32_t status = 1;
  IDrmEncryptionApplier* first = provider->GetTrackApplier(&video, &status);
  EXPECT_EQ(status, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(provider->GetTrackApplier(&video, &status), first);
  EXPECT_EQ(g_host.requests, 1);
  // Left clear by the host: no applier, no error, and the host is asked again.
  g_host.isEncrypted = 0;
  EXPECT_EQ(provider->GetTrackApplier(&audio, &status), nullptr);
  EXPECT_EQ(status, 0);
  g_host.isEncrypted = 1;
  EXPECT_NE(provider->GetTrackApplier(&audio, &status), nullptr);
  EXPECT_EQ(g_host.requests, 3);
  drmFreeEncryptionProvider(handle);
}

TEST_F(Provider, UnusableRecordsFailTheTrack) {
  struct Case {
    const char* name;
    void (*apply)(Host&);
  };
  const Case cases[] = {
      {"callback fails", [](Host& h) { h.result = 5; }},
      {"IV size 4", [](Host& h) { h.ivSize = 4; }},
      {"IV size 0", [](Host& h) { h.ivSize = 0; }},
      {"zero KID", [](Host& h) { h.zeroKid = true; }},
      {"host applier with a failed callback", [](Host& h) {
         h.giveApplier = true;
         h.result = 3;
       }},
      {"host applier with a zero KID", [](Host& h) {
         h.giveApplier = true;
         h.zeroKid = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_host = Host{};
    c.apply(g_host);
    drm_encryption_config config = Config(&system);
    void* handle = drmCreateEncryptionProvider(&config);
    const drm_track_info track{10, 7};
    int32_t status = 0;
    EXPECT_EQ(ProviderOf(handle)->GetTrackApplier(&track, &status), nullptr);
    EXPECT_EQ(status, kDrmRefused);
    EXPECT_EQ(g_host.released, g_host.giveApplier ? 1 : 0);
    drmFreeEncryptionProvider(handle);
  }
}

TEST_F(Provider, HostAppliersAreDrivenCheckedAndReleasedOnce) {
  g_host.giveApplier = true;
  g_host.applierRecord.ivSize = 16;
  g_host.sampleRecord.ivSize = 16;
  drm_encryption_config config = Config(&system);
  void* handle = drmCreateEncryptionProvider(&config);
  const drm_track_info track{2, 3};
  int32_t status = 0;
  IDrmEncryptionApplier* applier = ProviderOf(handle)->GetTrackApplier(&track, &status);
  ASSERT_NE(applier, nullptr);
  const uint8_t bytes[10] = {};
  UnitInfo info;
  EXPECT_EQ(applier->ProcessUnit(bytes, 10, 0, nullptr), 0);
  EXPECT_EQ(applier->ProcessUnit(nullptr, 0, 2, &info), 0);
  applier->ReleaseUnitInfo(&info);
  // Pairs that do not cover the sample, or an IV size other than the track's, are refused.
  g_host.coverWrongly = true;
  EXPECT_EQ(applier->ProcessUnit(nullptr, 0, 2, &info), kDrmBadArgument);
  applier->ReleaseUnitInfo(&info);
  g_host.coverWrongly = false;
  g_host.sampleRecord.ivSize = 8;
  EXPECT_EQ(applier->ProcessUnit(nullptr, 0, 2, &info), kDrmBadArgument);
  applier->ReleaseUnitInfo(&info);
  EXPECT_EQ(g_host.released, 0);
  drmFreeEncryptionProvider(handle);
  EXPECT_EQ(g_host.released, 1);
}

TEST_F(Provider, ConfigurationFillsItsFourFields) {
  drm_encryption_config config = Config(&system, 1);
  void* handle = drmCreateEncryptionProvider(&config);
  // The provider keeps its own copy of the system data.
  system = drm_system_info{};
  drm_encryption_config out;
  std::memset(&out, 0x5A, sizeof out);
  ASSERT_EQ(ProviderOf(handle)->GetConfig(&out), 0);
  EXPECT_EQ(out.scheme, 1u);
  EXPECT_STREQ(out.base_location, "base");
  EXPECT_STREQ(out.purchase_location, "purchase");
  // The record's 8-byte fields sit on 4-byte boundaries: they are read by value.
  const drm_system_info* copy = out.system_info;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->system_id[15], 0xAB);
  const drm_system_info info = *copy;
  ASSERT_EQ(info.size, 3u);
  EXPECT_EQ(0, std::memcmp(info.data, kPsshData, 3));
  drm_encryption_config untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(0, std::memcmp(&out.track_key, &untouched.track_key, sizeof out.track_key));
  EXPECT_EQ(0, std::memcmp(&out.unit_key, &untouched.unit_key, sizeof out.unit_key));
  drmFreeEncryptionProvider(handle);
}

}  // namespace
