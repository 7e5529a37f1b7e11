// Throughput of the file streams: 1 GiB read through the file reader's request/advance in
// 65536-byte pieces and written through the file writer's copybytes, beside plain
// fread/fwrite with runtime buffers of the same size. Both runs copy the same cached input
// file to an output file in the temporary directory; the best of three rounds counts.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mux/streams/file_reader_stream.h"
#include "mux/streams/file_writer_stream.h"
#include "mux/streams/temp_file.h"

namespace {

constexpr uint64_t kTotal = 1ull << 30;
constexpr uint32_t kBufferSize = 262144;  // what the muxer gives its file streams
constexpr uint32_t kPiece = 65536;        // what the muxer asks for by default
constexpr int kRounds = 3;

bool FillInput(FILE* file) {
  std::vector<uint8_t> block(1u << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
  for (uint64_t done = 0; done < kTotal; done += block.size()) {
    if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) return false;
  }
  return std::fflush(file) == 0;
}

uint64_t CopyWithStreams(const char* in, const char* out) {
  bufstream* reader = OpenFileReader(in, kBufferSize, false);
  bufstream* writer = OpenFileWriter(out, kBufferSize);
  uint64_t copied = 0;
  if (reader && writer) {
    while (uint8_t* p = reader->request(reader, kPiece)) {
      if (writer->copybytes(writer, p, kPiece) != kPiece) break;
      copied += reader->advance(reader, kPiece);
    }
  }
  if (writer && writer->finish(writer, 0) != 0) copied = 0;
  if (writer) writer->destroy(writer);
  if (reader) reader->destroy(reader);
  return copied;
}

uint64_t CopyWithStdio(const char* in, const char* out) {
  FILE* src = std::fopen(in, "rb");
  FILE* dst = std::fopen(out, "wb");
  uint64_t copied = 0;
  if (src && dst && std::setvbuf(src, nullptr, _IOFBF, kBufferSize) == 0 &&
      std::setvbuf(dst, nullptr, _IOFBF, kBufferSize) == 0) {
    std::vector<uint8_t> piece(kPiece);
    size_t n;
    while ((n = std::fread(piece.data(), 1, kPiece, src)) == kPiece) {
      if (std::fwrite(piece.data(), 1, n, dst) != n) break;
      copied += n;
    }
  }
  if (dst && std::fclose(dst) != 0) copied = 0;
  if (src) std::fclose(src);
  return copied;
}

// A path that opens the temporary file again, which has no name of its own.
std::string PathOf(const TempFile& file) { return "/proc/self/fd/" + std::to_string(fileno(file.file())); }

template <typename Copy>
double BestMegabytesPerSecond(Copy copy, const char* in, const char* out) {
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    uint64_t copied = copy(in, out);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (copied != kTotal) return 0;
    double rate = static_cast<double>(copied) / 1e6 / seconds;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main() {
  bool outOfMemory = false;
  std::unique_ptr<TempFile> input(TempFile::Create(nullptr, &outOfMemory));
  std::unique_ptr<TempFile> output(TempFile::Create(nullptr, &outOfMemory));
  if (!input || !output || !FillInput(input->file())) {
    std::fprintf(stderr, "cannot prepare the %llu-byte input in %s\n", static_cast<unsigned long long>(kTotal),
                 DefaultTempDirectory());
    return 1;
  }
  const std::string in = PathOf(*input);
  const std::string out = PathOf(*output);
  CopyWithStdio(in.c_str(), out.c_str());  // warm the cache for both
  double stdio = BestMegabytesPerSecond(CopyWithStdio, in.c_str(), out.c_str());
  double streams = BestMegabytesPerSecond(CopyWithStreams, in.c_str(), out.c_str());
  if (stdio == 0 || streams == 0) {
    std::fprintf(stderr, "a copy fell short\n");
    return 1;
  }
  std::printf("1 GiB, %u-byte buffers, %u-byte pieces, best of %d\n", kBufferSize, kPiece, kRounds);
  std::printf("fread/fwrite:            %8.1f MB/s\n", stdio);
  std::printf("reader request/advance\n  into writer copybytes: %8.1f MB/s\n", streams);
  std::printf("ratio streams/stdio:     %8.1f %%\n", 100.0 * streams / stdio);
  return 0;
}
