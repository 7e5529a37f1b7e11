/* Public interface of the MP4 multiplexer library. Compiles as C11 and C++17. */
#ifndef MP4MUX_H
#define MP4MUX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define MP4MUX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define MP4MUX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(MP4MUX_BUILDING_LIBRARY) || defined(__GNUC__)
#define MP4MUX_API __attribute__((visibility("default")))
#else
#define MP4MUX_API
#endif

/* ---- Byte streams shared by the host and the library ------------------------------ */

/* Every operation takes its stream first. The library creates file- and memory-backed
 * streams of its own; the host may hand in streams of its own with the same layout. */
typedef struct bufstream bufstream_tt;
struct bufstream {
  uint32_t ready_bytes;                                                        /* 0x00 */
  uint8_t* (*request)(bufstream_tt* bs, uint32_t n);                           /* 0x08 */
  uint32_t (*advance)(bufstream_tt* bs, uint32_t n);                           /* 0x10 */
  uint32_t (*copybytes)(bufstream_tt* bs, uint8_t* p, uint32_t n);             /* 0x18 */
  uint32_t (*available)(bufstream_tt* bs);                                     /* 0x20 */
  uint32_t (*aux_request)(bufstream_tt* bs, uint32_t offset, uint32_t id, void* p,
                          uint32_t size);                                      /* 0x28 */
  uint32_t (*start_next_file)(bufstream_tt* bs);                               /* 0x30 */
  uint32_t (*finish)(bufstream_tt* bs, int32_t abort);                         /* 0x38 */
  void (*destroy)(bufstream_tt* bs);                                           /* 0x40 */
  void* owner;                                                                 /* 0x48 */
  void* reserved;                                                              /* 0x50 */
  uint32_t reserved_u32_a;                                                     /* 0x58 */
  uint32_t pad_a;
  uint32_t reserved_u32_b;                                                     /* 0x60 */
  uint32_t pad_b;
  void* state;                                                                 /* 0x68 */
};

MP4MUX_STATIC_ASSERT(sizeof(struct bufstream) == 112, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, request) == 0x08, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, advance) == 0x10, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, copybytes) == 0x18, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, available) == 0x20, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, aux_request) == 0x28, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, start_next_file) == 0x30, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, finish) == 0x38, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, destroy) == 0x40, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, owner) == 0x48, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, reserved) == 0x50, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, reserved_u32_a) == 0x58, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, reserved_u32_b) == 0x60, "bufstream layout");
MP4MUX_STATIC_ASSERT(offsetof(struct bufstream, state) == 0x68, "bufstream layout");

/* Auxiliary request ids of the byte streams. */
#define BS_AUX_TOTAL_SIZE 0x00F00008u    /* uint64_t out: total size of an input */
#define BS_AUX_CONSUMED 0x000F0010u      /* uint64_t out: bytes consumed of an input */
#define BS_AUX_WRITE_AT 0x000C0011u      /* bs_write_at_request in: write at a file offset */
#define BS_AUX_RELOCATE 0x000C0020u      /* bs_relocation_block in: move file ranges */

/* Request 0x000C0011: write size bytes of data at a file offset. Size argument 20. */
#pragma pack(push, 4)
typedef struct bs_write_at_request {
  uint64_t offset;
  const uint8_t* data;
  uint32_t size;
} bs_write_at_request;
#pragma pack(pop)
MP4MUX_STATIC_ASSERT(sizeof(bs_write_at_request) == 20, "write-at request layout");
MP4MUX_STATIC_ASSERT(offsetof(bs_write_at_request, data) == 8, "write-at request layout");
MP4MUX_STATIC_ASSERT(offsetof(bs_write_at_request, size) == 16, "write-at request layout");

/* Request 0x000C0020: three entries {offset, size, unused}; size argument 72. */
typedef struct bs_relocation_entry {
  uint64_t offset;
  uint64_t size;
  uint64_t unused;
} bs_relocation_entry;
typedef struct bs_relocation_block {
  bs_relocation_entry entries[3];
} bs_relocation_block;
MP4MUX_STATIC_ASSERT(sizeof(bs_relocation_block) == 72, "relocation block layout");

/* ---- Host callbacks fetched by name through the resource callback ------------------ */

typedef void* (*mp4mux_get_rc_fn)(const char* name);
typedef void (*mp4mux_printf_fn)(const char* format, ...);
typedef void (*mp4mux_prg_printf_fn)(int32_t level, const char* format, ...);
typedef int32_t (*mp4mux_yield_fn)(void);
typedef uint32_t (*mp4mux_data_ctr_fn)(bufstream_tt* bs, uint32_t kind);
typedef void* (*mp4mux_malloc_fn)(size_t size);
typedef void (*mp4mux_free_fn)(void* p);
typedef int32_t (*mp4mux_info_fn)(uint32_t id, void* out);

/* ---- Settings record and presets ------------------------------------------------- */

/* (settings record mp4_m_settings, preset numbers) */

/* ---- Stream options, stream information and push records -------------------------- */

/* (stream options, description, data records, push request records) */

/* ---- Exported functions ----------------------------------------------------------- */

typedef struct mp4_m_settings mp4_m_settings;
typedef struct MuxHandle MuxHandle;
typedef struct mp4_stream_options mp4_stream_options;

MP4MUX_API const char* mp4MuxDefaults(mp4_m_settings* s, int32_t preset);
MP4MUX_API int32_t mp4MuxChkSettings(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s);
MP4MUX_API MuxHandle* mp4MuxNew(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s);
MP4MUX_API int32_t mp4MuxAddFile(MuxHandle* h, const mp4_stream_options* opt, const char* file_name);
MP4MUX_API int32_t mp4MuxAddFileBS(MuxHandle* h, const mp4_stream_options* opt, bufstream_tt* bs);
MP4MUX_API int32_t mp4MuxAddStream(MuxHandle* h, const mp4_stream_options* opt, bufstream_tt* bs);
MP4MUX_API int32_t mp4MuxInitFile(MuxHandle* h, int32_t reserved, const char* file_name);
MP4MUX_API int32_t mp4MuxInitFileBS(MuxHandle* h, int32_t reserved, bufstream_tt* bs);
MP4MUX_API int32_t mp4MuxInitStream(MuxHandle* h, int32_t reserved, bufstream_tt* bs);
MP4MUX_API int32_t mp4Mux(MuxHandle* h);
MP4MUX_API int32_t mp4MuxDone(MuxHandle* h, int32_t abort);
MP4MUX_API void mp4MuxFree(MuxHandle* h);
MP4MUX_API int32_t mp4MuxAuxInfo(MuxHandle* h, int32_t reserved, uint32_t id, void* buffer, uint32_t size);
/* Id 1 gives the information function (mp4mux_info_fn); other ids give null. */
MP4MUX_API void* mp4MuxGetAPIExt(uint32_t id);

#ifdef __cplusplus
}
#endif

#endif /* MP4MUX_H */
