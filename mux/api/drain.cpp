// Writing finished output records to the output stream.
#include <algorithm>
#include <cerrno>

#include "mux/api/failure_lines.h"
#include "mux/api/mux_handle.h"
#include "mux/streams/file_writer_stream.h"

namespace mp4mux {
namespace {

// Largest piece handed to copybytes at once.
constexpr uint64_t kCopyPieceSize = 1u << 30;

// Tells why a piece was not written: by errno, as the library's file writer leaves it, or by
// the count a stream that does not set errno took. Returns 1.
int32_t WriteFailed(MuxHandle* h, int error, uint32_t written, uint32_t piece) {
  char name[kOutputNameCapacity];
  if (error != 0) {
    ReportFailure(h->host.err_printf, OutputSubject(h, name), "cannot write: %s", DescribeSystemError(error).text);
  } else {
    ReportFailure(h->host.err_printf, OutputSubject(h, name), "cannot write: %u of %u bytes taken", written, piece);
  }
  h->host.err_printf("M431:copybytes failed\n");
  return 1;
}

int32_t Append(MuxHandle* h, const uint8_t* data, uint64_t size) {
  bufstream_tt* out = h->output;
  for (uint64_t done = 0; done < size;) {
    const auto piece = static_cast<uint32_t>(std::min(size - done, kCopyPieceSize));
    // A stream that fails sets errno as the library's file writer does; one that does not
    // is told by the count it took.
    errno = 0;
    const uint32_t written = out->copybytes(out, const_cast<uint8_t*>(data + done), piece);
    if (written != piece) return WriteFailed(h, errno, written, piece);
    done += piece;
  }
  return 0;
}

// Requests 0xC0011 and 0xC0020 change bytes already written; the output must take them.
int32_t WriteAtOffset(MuxHandle* h, uint32_t id, void* request, uint32_t size) {
  if (StreamAux(h->output, id, request, size) != 0) {
    char name[kOutputNameCapacity];
    ReportFailure(h->host.err_printf, OutputSubject(h, name), "request 0x%08X refused", static_cast<unsigned>(id));
    h->host.err_printf("M421:Write at file offset failed\n");
    return 1;
  }
  return 0;
}

int32_t WriteRecord(MuxHandle* h, const OutputSampleInfo& info, const uint8_t* data) {
  if (info.size == kRelocationRecordSize && info.file_offset == kRelocationRecordOffset) {
    return WriteAtOffset(h, BS_AUX_RELOCATE, const_cast<uint8_t*>(data), kRelocationRecordSize);
  }
  if (info.size > UINT32_MAX && (info.aux_tag != 0 || info.file_offset != 0)) {
    h->host.err_printf("M421:Write at file offset failed\n");
    return 1;
  }
  const auto size = static_cast<uint32_t>(info.size);
  if (info.aux_tag != 0) {
    // Records for the output's owner (the metadata document); their answer does not matter.
    StreamAux(h->output, info.aux_tag, const_cast<uint8_t*>(data), size);
    return 0;
  }
  if (info.file_offset != 0) {
    bs_write_at_request request{info.file_offset, data, size};
    return WriteAtOffset(h, BS_AUX_WRITE_AT, &request, sizeof(request));
  }
  return Append(h, data, info.size);
}

// The library's own output file, which appends ranges of other files inside the kernel.
class OwnOutputFile final : public IFileRangeSink {
 public:
  explicit OwnOutputFile(bufstream_tt* output) : output_(output) {}

  // A failed copy leaves errno at its reason, as a failed write does.
  FileRangeCopy AppendFromFile(int fd, uint64_t offset, uint64_t size) override {
    WriterFileRange range{fd, offset, size, FileRangeCopy::kFailed};
    errno = 0;
    StreamAux(output_, kWriterAuxAppendFileRange, &range, sizeof range);
    error_ = errno;
    return range.result;
  }

  int error() const { return error_; }

 private:
  bufstream_tt* output_;
  int error_ = 0;
};

// Where the library owns both files, the kernel copies a piece of the reorder file to the
// output; *done is false when it cannot, and the piece is still to be drained.
int32_t CopyReorderedPiece(MuxHandle* h, uint32_t piece, bool* done) {
  *done = false;
  if (!h->own_file_writer || h->output != h->own_box_output) return 0;
  OwnOutputFile output(h->output);
  FileRangeCopy outcome = FileRangeCopy::kUnavailable;
  const int32_t status = h->muxer->CopyReorderedSample(output, &outcome);
  if (status != 0) {
    h->host.err_printf("M429:get_output_sample failed, code %d\n", status);
    return status;
  }
  if (outcome == FileRangeCopy::kFailed) return WriteFailed(h, output.error(), 0, piece);
  *done = outcome == FileRangeCopy::kCopied;
  return 0;
}

// A piece of the reorder file goes through a host buffer of its size, unless the kernel can
// copy it.
int32_t DrainReorderedPiece(MuxHandle* h, const OutputSampleInfo& info) {
  bool copied = false;
  const int32_t copy_status = CopyReorderedPiece(h, static_cast<uint32_t>(info.size), &copied);
  if (copy_status != 0 || copied) return copy_status;
  auto* buffer = static_cast<uint8_t*>(h->host.malloc_fn(info.size));
  if (!buffer) {
    h->host.err_printf("M432:Unable to allocate %d bytes for an output buffer\n", static_cast<int>(info.size));
    return 1;
  }
  int32_t status = h->muxer->ReadReorderedSample(buffer, info.size);
  if (status != 0) {
    h->host.err_printf("M429:get_output_sample failed, code %d\n", status);
  } else {
    status = Append(h, buffer, info.size);
  }
  h->host.free_fn(buffer);
  return status;
}

}  // namespace

int32_t DrainOutputSample(MuxHandle* h) {
  OutputSampleInfo info;
  int32_t status = h->muxer->GetOutputSampleInfo(&info);
  if (status != 0) {
    h->host.err_printf("M420:get_output_sample_info failed, code %d", status);
    return status;
  }
  if (info.from_reorder_file) return DrainReorderedPiece(h, info);
  const uint8_t* data = nullptr;
  if (info.size != 0) {
    status = h->muxer->GetOutputSampleData(&data);
    if (status != 0) {
      h->host.err_printf("M429:get_output_sample failed, code %d\n", status);
      return status;
    }
  }
  status = WriteRecord(h, info, data);
  h->muxer->ReleaseOutputSample();
  return status;
}

void DrainWaitingOutput(MuxHandle* h, uint32_t* access_units) {
  while (!h->aborted && h->output && h->muxer->GetOutputStatus() == kOutputWaiting) {
    if (DrainOutputSample(h) != 0) {
      h->aborted = true;
      return;
    }
    if (access_units) {
      ++*access_units;
      h->host.prg_printf(0, "Multiplexing access unit %d", static_cast<int>(*access_units));
      if (h->host.yield() != 0) h->aborted = true;
    }
  }
}

}  // namespace mp4mux
