// Engine helpers: track numbering, the kept stream record, the reorder file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boxes/core/box_status.h"
#include "mux/engine/reorder_file.h"
#include "mux/engine/stream_record.h"
#include "mux/engine/track_ids.h"
#include "support/alloc_fail.h"
#include "support/captured_messages.h"

namespace {

using mp4box::FourCC;
using mp4mux::TrackIdAllocator;

const uint32_t kVide = FourCC("vide");
const uint32_t kSoun = FourCC("soun");
const uint32_t kSubt = FourCC("subt");

struct Step {
  uint32_t handler;
  int32_t status;
  uint32_t id;  // expected ID (the record starts at 77: unchanged when the mode gives none)
};

TEST(EngineTrackIds, ModesTable) {
  const struct {
    const char* name;
    void (*mode)(mp4_box_settings&);
    std::vector<Step> steps;
  } cases[] = {
      {"generic", [](mp4_box_settings&) {}, {{kVide, 0, 1}, {kSoun, 0, 2}, {kSubt, 0, 3}, {kVide, 0, 4}}},
      {"psp", [](mp4_box_settings& s) { s.bISForSonyPSP = 1; },
       {{kSoun, 0, 1}, {kVide, 0, 2}, {kVide, mp4mux::kSecondPspTrack, 77}, {kSoun, mp4mux::kSecondPspTrack, 77},
        {kSubt, 0, 77}}},
      {"sony pcm", [](mp4_box_settings& s) { s.bIsSonyPcm = 1; },
       {{kVide, 0, 1}, {kSoun, 0, 2}, {kSoun, 0, 3}, {kSubt, 0, 77}}},
      {"isma", [](mp4_box_settings& s) { s.bIsISMACompatibility = 1; },
       {{kVide, 0, 201}, {kSoun, 0, 101}, {kSoun, 0, 102}, {kVide, 0, 202}, {kSubt, 0, 77}}},
  };
  for (const auto& c : cases) {
    mp4_box_settings settings{};
    c.mode(settings);
    TrackIdAllocator ids(settings);
    uint32_t total = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      uint32_t id = 77;
      EXPECT_EQ(ids.Assign(c.steps[i].handler, &id), c.steps[i].status) << c.name << " step " << i;
      EXPECT_EQ(id, c.steps[i].id) << c.name << " step " << i;
      if (c.steps[i].status == 0) ++total;
    }
    EXPECT_EQ(ids.Counts().total, total) << c.name;
  }
}

TEST(EngineTrackIds, IsmaNumberingIsPerEngineAndPerFile) {
  mp4_box_settings settings{};
  settings.bIsISMACompatibility = 1;
  for (int engine = 0; engine < 300; ++engine) {
    TrackIdAllocator ids(settings);
    uint32_t video = 0, audio = 0;
    ASSERT_EQ(ids.Assign(kVide, &video), 0);
    ASSERT_EQ(ids.Assign(kSoun, &audio), 0);
    ASSERT_EQ(video, 201u) << engine;
    ASSERT_EQ(audio, 101u) << engine;
    ids.Reset();
    ASSERT_EQ(ids.Assign(kVide, &video), 0);
    ASSERT_EQ(video, 201u) << "a new file starts again";
  }
}

TEST(EngineStreamRecord, KeepsOwnCopies) {
  char name[] = "name";
  char text[] = "text";
  uint8_t config[] = {1, 2, 3};
  mp4_stream_info info{};
  info.track_id = 5;
  info.name = name;
  info.text = text;
  info.configuration = config;
  info.configuration_size = 3;
  mp4mux::StreamRecord record;
  ASSERT_EQ(record.Assign(info), 0);
  name[0] = text[0] = 'X';
  config[0] = 9;
  EXPECT_STREQ(record.info().name, "name");
  EXPECT_STREQ(record.info().text, "text");
  EXPECT_EQ(static_cast<const uint8_t*>(record.info().configuration)[0], 1);
  EXPECT_EQ(record.info().track_id, 5u);

  mp4mux::StreamRecord moved = std::move(record);
  EXPECT_STREQ(moved.info().name, "name");

  info.configuration = nullptr;
  info.configuration_size = 16;  // a kind code
  ASSERT_EQ(moved.Assign(info), 0);
  EXPECT_EQ(moved.info().configuration, nullptr);
  EXPECT_EQ(moved.info().configuration_size, 16u);

  for (uint64_t k = 1; k <= 3; ++k) {
    mp4mux::StreamRecord failing;
    info.configuration = config;
    info.configuration_size = 3;
    testsupport::ScopedAllocationFailure fail(k);
    EXPECT_EQ(failing.Assign(info), -29) << k;
  }
}

// A fresh directory for one test, removed with its content checked empty.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/engine-reorder-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchDir() { rmdir(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* dir = opendir(path_.c_str());
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
  }

 private:
  std::string path_;
};

std::vector<uint16_t> Utf16(const std::string& ascii) {
  std::vector<uint16_t> units(ascii.begin(), ascii.end());
  units.push_back(0);
  return units;
}

TEST(EngineReorderFile, AppendReadTruncateRemove) {
  ScratchDir dir;
  auto wide = Utf16(dir.path());
  int32_t status = -1;
  std::unique_ptr<mp4mux::CReorderFile> file(mp4mux::CReorderFile::Create(wide.data(), &status));
  ASSERT_TRUE(file);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dir.Entries().empty()) << "the file has no name";
  const std::string first = "hello ", second = "world";
  ASSERT_EQ(file->Append(reinterpret_cast<const uint8_t*>(first.data()), first.size()), 0);
  ASSERT_EQ(file->Append(reinterpret_cast<const uint8_t*>(second.data()), second.size()), 0);
  uint8_t out[8];
  uint32_t got = 0;
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "hello wo");
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "rld");
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(file->Append(reinterpret_cast<const uint8_t*>("ab"), 2), 0);
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "ab");
  // Written but not read back yet, then emptied twice in a row.
  ASSERT_EQ(file->Append(reinterpret_cast<const uint8_t*>("cd"), 2), 0);
  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(file->Append(reinterpret_cast<const uint8_t*>("e"), 1), 0);
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "e");
  file.reset();
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(EngineReorderFile, DirectoryChoices) {
  using testsupport::CapturedMessages;
  int32_t status = 0;
  CapturedMessages().clear();
  const auto missing = Utf16("/nonexistent-dir-for-engine-tests");
  EXPECT_EQ(mp4mux::CReorderFile::Create(missing.data(), &status, testsupport::CaptureMessage), nullptr);
  EXPECT_EQ(status, mp4mux::kReorderFileFailure);
  EXPECT_EQ(CapturedMessages(), std::vector<std::string>{"temporary directory \"/nonexistent-dir-for-engine-tests\": "
                                                         "cannot create a file: No such file or directory"});
  ScratchDir dir;
  const char* old = getenv("TEMP");
  std::string saved = old ? old : "";
  // No directory given: TEMP, shown by a TEMP that does not exist.
  setenv("TEMP", "/nonexistent-dir-for-engine-tests", 1);
  EXPECT_EQ(mp4mux::CReorderFile::Create(nullptr, &status), nullptr);
  EXPECT_EQ(status, mp4mux::kReorderFileFailure);
  setenv("TEMP", dir.path().c_str(), 1);
  {
    std::unique_ptr<mp4mux::CReorderFile> file(mp4mux::CReorderFile::Create(nullptr, &status));
    ASSERT_TRUE(file);
    EXPECT_EQ(status, 0);
  }
  if (old) {
    setenv("TEMP", saved.c_str(), 1);
  } else {
    unsetenv("TEMP");
  }
  EXPECT_TRUE(dir.Entries().empty());
}

// Each allocation of the creation failing in turn is memory running out, never a file failure.
TEST(EngineReorderFile, AllocationFailureIsNoMemory) {
  ScratchDir dir;
  auto wide = Utf16(dir.path());
  for (uint64_t k = 1;; ++k) {
    int32_t status = 1;
    std::unique_ptr<mp4mux::CReorderFile> file;
    {
      testsupport::ScopedAllocationFailure fail(k);
      file.reset(mp4mux::CReorderFile::Create(wide.data(), &status));
    }
    if (file) {
      EXPECT_EQ(status, 0);
      EXPECT_GT(k, 1u);
      break;
    }
    EXPECT_EQ(status, -29) << "allocation " << k;
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(EngineReorderFile, Utf16ToUtf8) {
  const uint16_t text[] = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0};
  auto utf8 = mp4mux::Utf16ToUtf8(text);
  EXPECT_STREQ(utf8.get(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(mp4mux::Utf16ToUtf8(nullptr), nullptr);
}

}  // namespace
