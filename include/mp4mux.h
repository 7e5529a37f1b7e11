/* Public interface of the MP4 multiplexer library. Compiles as C11 and C++17.
 *
 * A host muxes one output file like this:
 *   1. mp4MuxDefaults fills a settings record from a preset; the host adjusts fields.
 *   2. mp4MuxChkSettings checks the record (optional; mp4MuxNew checks it too).
 *   3. mp4MuxNew creates the muxer handle.
 *   4. Per input: mp4MuxAddFile (a file by name), mp4MuxAddFileBS (a host stream the library
 *      reads) or mp4MuxAddStream (a host stream the host pushes data through).
 *   5. Once: mp4MuxInitFile (a file by name), mp4MuxInitFileBS or mp4MuxInitStream (a host
 *      stream) names the output.
 *   6. mp4Mux reads the file and host-stream inputs and writes the output until the run is
 *      complete; with pushed inputs the host sends its data through the input streams instead.
 *   7. mp4MuxDone finishes the output and closes the library's streams.
 *   8. mp4MuxFree releases the handle; or the handle muxes another file from step 4.
 * Functions returning int32_t answer 0 on success and non-zero on failure; failures are
 * reported through the host's err_printf (see mp4mux_get_rc_fn). Records and texts handed to
 * a call are read or copied during the call unless a comment says otherwise. Handles on
 * different threads share nothing. */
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
 * streams of its own; the host may hand in streams of its own with the same layout.
 * A host stream stays the host's: the library never calls its finish or destroy slot, and the
 * stream must stay valid until mp4MuxDone has returned (the host closes it afterwards).
 * Slots the library uses on a host stream:
 *   input  (mp4MuxAddFileBS, mp4MuxAddStream): request(n) gives a pointer to the next n
 *          bytes or null; advance(n) consumes n bytes; available() (may be null) the most
 *          bytes one request can give; aux_request (may be null) BS_AUX_TOTAL_SIZE and
 *          BS_AUX_CONSUMED, answering 0 when it knows them. An input whose total size is
 *          refused or 0 is read until request gives not even one byte.
 *   output (mp4MuxInitFileBS, mp4MuxInitStream, MP4MUX_PUSH_OUTPUT): copybytes(p, n) appends
 *          n bytes and returns the count taken (one that takes fewer may set errno to say
 *          why: the failure message gives it); aux_request must answer 0 to BS_AUX_WRITE_AT
 *          and BS_AUX_RELOCATE, which patch bytes written earlier, else the run fails.
 * mp4MuxAddStream puts the library's push handler and its own record into the aux_request and
 * owner slots; mp4MuxDone puts the host's values back. */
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

/* Request 0x000C0011: write size bytes of data at a file offset. Size argument 20. The
 * library sends it to the output, for instance for the final size of the media data box;
 * data is valid during the call only. */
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

/* Request 0x000C0020: three entries {offset, size, unused}; size argument 72. Sent once the
 * file is complete when the movie box goes in front of the media data (atom_ordering 1):
 * entry 0 is the leading part that stays, entry 1 the part brought forward to right after
 * it, entry 2 the part between them that moves back by entry 1's size. */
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

/* Resource callback given to mp4MuxChkSettings and mp4MuxNew (may be null). It returns the
 * host function of that name, or null for the library's default: "err_printf",
 * "wrn_printf", "inf_printf" (mp4mux_printf_fn, default silent), "prg_printf" (default
 * silent), "yield" (default never stops), "data_ctr" (default reads 65536 bytes at a time),
 * "malloc" and "free" (used only when both are given, else the C runtime's). The library asks
 * during mp4MuxChkSettings and mp4MuxNew only; the functions it got are called until
 * mp4MuxFree. ISO C hosts return a function pointer through memcpy (see tools/mp4mux.c). */
typedef void* (*mp4mux_get_rc_fn)(const char* name);
/* Error, warning and information messages, printf-style; most errors start with "Mnnn:". */
typedef void (*mp4mux_printf_fn)(const char* format, ...);
/* Progress during mp4Mux, level 0: one call per output record written. */
typedef void (*mp4mux_prg_printf_fn)(int32_t level, const char* format, ...);
/* Called between the steps of mp4Mux; non-zero stops the run as failed. */
typedef int32_t (*mp4mux_yield_fn)(void);
/* Called by mp4Mux before each read of an input: bs is the input's stream, kind 1 video,
 * 2 audio, 0 not known yet. Returns the bytes to read next, or 0xFFFFFFFF to end that input.
 * A host that gives it paces the inputs: an input at its end waits until every input has
 * run out of data. */
typedef uint32_t (*mp4mux_data_ctr_fn)(bufstream_tt* bs, uint32_t kind);
/* Allocator pair for the handle and its records; given both or neither. */
typedef void* (*mp4mux_malloc_fn)(size_t size);
typedef void (*mp4mux_free_fn)(void* p);
/* Information function of mp4MuxGetAPIExt(1). Id 3 writes uint32_t 1 (interface version),
 * id 4 the version text (10 bytes), id 5 the platform text (14 bytes); texts come without a
 * terminating zero, so the host zeroes its buffer first. Returns 0, or 1 for other ids or a
 * null out. */
typedef int32_t (*mp4mux_info_fn)(uint32_t id, void* out);

/* ---- Settings record and presets ------------------------------------------------- */

/* The one configuration record of a muxer. Filled from a preset by mp4MuxDefaults, checked by
 * mp4MuxChkSettings. Fields sit on 4-byte boundaries (8-byte fields included), so read them
 * by member or with memcpy, never through a pointer to a member. Bytes not named are
 * reserved and must stay zero. mp4MuxNew copies the record, its texts and its metadata
 * block; the host may release them once it returns. */
#pragma pack(push, 4)
struct mp4_m_settings {
  int32_t format_type;          /* 0x00: 0 MP4, 1 3GP, 2 Motion JPEG 2000, 3 DECE CFF */
  int32_t stream_compatibility; /* 0x04: 0 none, 1 PSP, 2 iPod, 3 ISMA, 4 QuickTime, 5 Sony PCM,
                                          6 Flash, 7 iPhone, 8 and 10 profiles, 9 and 11 (CFF) */
  int32_t frames_per_chunk;     /* 0x08: chunk size in frames, 10 when 0 */
  const char* output_file;      /* 0x0C */
  uint8_t reserved_14[0x38 - 0x14];
  int32_t timecode_start;       /* 0x38: start of a timecode track in seconds, 0 = none */
  const void* metadata_params;  /* 0x3C: 32-byte metadata block, or null */
  int32_t atom_ordering;        /* 0x44: 1 puts the movie box in front of the media data */
  const char* output_path;      /* 0x48: UTF-8 directory of the reordering temporary file */
  int32_t relaxed_detection;    /* 0x50: 0 detects pushed inputs strictly, 1 never strictly */
  int64_t value_54;             /* 0x54: carried unchanged */
  int32_t bKeepAUDelimiter;     /* 0x5C */
  int32_t KeepPS;               /* 0x60 */
  int32_t RemoveSEI;            /* 0x64 */
  int32_t SmallAtoms;           /* 0x68: 32-bit media data box header */
  int32_t value_6c;             /* 0x6C: carried unchanged */
  int32_t media_time_offset;    /* 0x70: edit-list media time mode 0, 1 or 2 */
  int32_t RemoveFiller;         /* 0x74 */
  int32_t value_78;             /* 0x78: carried unchanged */
  int32_t aac_backward_compatible; /* 0x7C: AAC backward compatible signalling */
  int32_t Audio_offset_ms;      /* 0x80 */
  double InputVideoTimescale;   /* 0x84: timescale of input video times, 0 = none */
  int32_t fragmented;           /* 0x8C: lowest byte non-zero: fragmented output */
  int32_t buffering_mode;       /* 0x90: lowest byte used */
  const void* encryption_provider; /* 0x94: points at the provider handle, or null */
  uint8_t reserved_9c[4096 - 0x9C];
};
#pragma pack(pop)

MP4MUX_STATIC_ASSERT(sizeof(struct mp4_m_settings) == 4096, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, stream_compatibility) == 0x04, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, frames_per_chunk) == 0x08, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, output_file) == 0x0C, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, timecode_start) == 0x38, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, metadata_params) == 0x3C, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, atom_ordering) == 0x44, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, output_path) == 0x48, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, relaxed_detection) == 0x50, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, value_54) == 0x54, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, bKeepAUDelimiter) == 0x5C, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, KeepPS) == 0x60, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, RemoveSEI) == 0x64, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, SmallAtoms) == 0x68, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, value_6c) == 0x6C, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, media_time_offset) == 0x70, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, RemoveFiller) == 0x74, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, value_78) == 0x78, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, aac_backward_compatible) == 0x7C, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, Audio_offset_ms) == 0x80, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, InputVideoTimescale) == 0x84, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, fragmented) == 0x8C, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, buffering_mode) == 0x90, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, encryption_provider) == 0x94, "mp4_m_settings layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_m_settings, reserved_9c) == 0x9C, "mp4_m_settings layout");

/* Preset numbers for mp4MuxDefaults; any other number gives the default settings. Every
 * preset passes mp4MuxChkSettings, but mp4MuxNew refuses the output modes the library does
 * not write (see README.md). */
#define MP4MUX_PRESET_DEFAULT 0x0
#define MP4MUX_PRESET_3GP 0x1
#define MP4MUX_PRESET_MJ2 0x2
#define MP4MUX_PRESET_QT 0x4
#define MP4MUX_PRESET_SONY_PCM 0x5
#define MP4MUX_PRESET_FLASH 0x6
#define MP4MUX_PRESET_IPHONE 0x7
#define MP4MUX_PRESET_AVCHD_2800 0x2800
#define MP4MUX_PRESET_BLURAY_3000 0x3000
#define MP4MUX_PRESET_BLURAY_3001 0x3001
#define MP4MUX_PRESET_PSP_4000 0x4000
#define MP4MUX_PRESET_PSP_4001 0x4001
#define MP4MUX_PRESET_PSP_4002 0x4002
#define MP4MUX_PRESET_IPOD_5000 0x5000
#define MP4MUX_PRESET_IPOD_5001 0x5001
#define MP4MUX_PRESET_IPOD_5010 0x5010
#define MP4MUX_PRESET_3GP_6000 0x6000
#define MP4MUX_PRESET_ISMA_6200 0x6200
#define MP4MUX_PRESET_SMOOTH_6300 0x6300
#define MP4MUX_PRESET_SMOOTH_6301 0x6301
#define MP4MUX_PRESET_SMOOTH_6302 0x6302
#define MP4MUX_PRESET_MJ2_7102 0x7102
#define MP4MUX_PRESET_SONY_PCM_10100 0x10100
#define MP4MUX_PRESET_SONY_PCM_10101 0x10101
#define MP4MUX_PRESET_SONY_PCM_10102 0x10102
#define MP4MUX_PRESET_SONY_PCM_10103 0x10103
#define MP4MUX_PRESET_SONY_PCM_10104 0x10104
#define MP4MUX_PRESET_SONY_PCM_10105 0x10105
#define MP4MUX_PRESET_SONY_PCM_10110 0x10110
#define MP4MUX_PRESET_SONY_PCM_10111 0x10111
#define MP4MUX_PRESET_SONY_PCM_10112 0x10112
#define MP4MUX_PRESET_SONY_PCM_10113 0x10113
#define MP4MUX_PRESET_SONY_PCM_10114 0x10114
#define MP4MUX_PRESET_SONY_PCM_10115 0x10115
#define MP4MUX_PRESET_SONY_PCM_10116 0x10116
#define MP4MUX_PRESET_SONY_PCM_10117 0x10117
#define MP4MUX_PRESET_FLASH_11010 0x11010
#define MP4MUX_PRESET_FLASH_11011 0x11011
#define MP4MUX_PRESET_SILVERLIGHT_12000 0x12000

/* ---- Stream options, stream information and push records -------------------------- */

/* Second argument of the add-input functions (may be null): sets the input's track up before
 * its first byte arrives. Read during the call. */
struct mp4_stream_options {
  int32_t reserved;
  int32_t type;            /* 1-128 video, 131-198 audio, 282/289/290 subtitles */
  const void* description; /* mp4_stream_description, or null */
};
MP4MUX_STATIC_ASSERT(sizeof(struct mp4_stream_options) == 16, "stream options layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_stream_options, type) == 4, "stream options layout");
MP4MUX_STATIC_ASSERT(offsetof(struct mp4_stream_options, description) == 8, "stream options layout");

/* Type-specific description a stream option points at; read during the add-input call. */
typedef struct mp4_stream_description {
  uint8_t reserved_00[8];
  int64_t frame_period;          /* 0x08: 100-ns units */
  uint8_t reserved_10[8];
  /* 0x18: video: [0] and [2] display aspect; subtitles: ISO 639-2/T characters */
  uint16_t aspect_or_language[3];
  uint8_t reserved_1e[0x30 - 0x1E];
  const char* name;              /* 0x30: subtitles */
  const char* text;              /* 0x38: subtitles */
} mp4_stream_description;
MP4MUX_STATIC_ASSERT(sizeof(mp4_stream_description) == 64, "stream description layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_description, frame_period) == 0x08, "stream description layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_description, aspect_or_language) == 0x18, "stream description layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_description, name) == 0x30, "stream description layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_description, text) == 0x38, "stream description layout");

/* Times of pushed data: 100-ns units; MP4MUX_NO_TIME marks a missing time. */
#define MP4MUX_NO_TIME INT64_MAX
#define MP4MUX_TIME_KIND_100NS 32u       /* time points at mp4_time_record */
#define MP4MUX_TIME_KIND_SUBSAMPLES 160u /* time points at mp4_subsample_record */

/* One piece of input with its optional time marks (push request MP4MUX_PUSH_SAMPLE). The
 * bytes and the time record are used during the request only. */
typedef struct mp4_data_record {
  const uint8_t* data;
  uint32_t length;   /* 0x08 */
  const void* time;  /* 0x10: record of the given kind, or null */
  uint32_t kind;     /* 0x18: MP4MUX_TIME_KIND_* */
} mp4_data_record;
MP4MUX_STATIC_ASSERT(sizeof(mp4_data_record) == 32, "data record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_data_record, length) == 8, "data record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_data_record, time) == 16, "data record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_data_record, kind) == 24, "data record layout");

/* Start and stop of a piece of input in 100-ns units (MP4MUX_TIME_KIND_100NS). */
typedef struct mp4_time_record {
  int64_t start;
  int64_t stop;
} mp4_time_record;
MP4MUX_STATIC_ASSERT(sizeof(mp4_time_record) == 16, "time record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_time_record, stop) == 8, "time record layout");

/* One access unit made of sub-samples; times in 27 MHz ticks. */
typedef struct mp4_subsample_record {
  int64_t start;
  int64_t stop;                 /* 0x08 */
  uint32_t reserved_10;
  uint32_t count;               /* 0x14: entries of sizes */
  const uint32_t* sizes;        /* 0x18 */
  uint8_t reserved_20[160 - 0x20];
} mp4_subsample_record;
MP4MUX_STATIC_ASSERT(sizeof(mp4_subsample_record) == 160, "sub-sample record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_subsample_record, stop) == 0x08, "sub-sample record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_subsample_record, count) == 0x14, "sub-sample record layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_subsample_record, sizes) == 0x18, "sub-sample record layout");

/* Description of one stream for its track (push request 0x000C0014, stream options). The
 * record and its configuration, name and text are copied. */
typedef struct mp4_stream_info {
  uint32_t track_id;             /* 0x00: 0 = assigned by the muxer */
  uint32_t handler;              /* 0x04: 'vide', 'soun', 'subt', 'tmcd' */
  uint32_t codec;                /* 0x08: four-character code of the sample entry */
  uint32_t variant;              /* 0x0C: codec variant; subtitles: the subtitle flag */
  double rate;                   /* 0x10: frames or samples per second */
  double input_rate;             /* 0x18: rate given by the host */
  double frame_period;           /* 0x20: seconds per frame */
  uint32_t reserved_28[2];
  const void* configuration;     /* 0x30: decoder configuration */
  uint32_t configuration_size;   /* 0x38 */
  uint8_t reserved_3c[0x98 - 0x3C];
  uint32_t width;                /* 0x98 */
  uint32_t height;               /* 0x9C */
  uint16_t pixel_aspect[2];      /* 0xA0: horizontal, vertical spacing */
  uint16_t display_aspect[2];    /* 0xA4: numerator, denominator */
  uint32_t sample_size;          /* 0xA8: bits per PCM sample */
  uint8_t profile;               /* 0xAC */
  uint8_t level;                 /* 0xAD */
  uint8_t channels;              /* 0xAE */
  uint8_t reserved_af;
  uint16_t language;             /* 0xB0: packed ISO 639-2/T code */
  uint16_t reserved_b2;
  uint32_t timecode_flags;       /* 0xB4 */
  uint32_t timecode_frame_duration; /* 0xB8 */
  uint32_t timecode_fps;         /* 0xBC */
  const char* name;              /* 0xC0 */
  const char* text;              /* 0xC8 */
} mp4_stream_info;
MP4MUX_STATIC_ASSERT(sizeof(mp4_stream_info) == 208, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, rate) == 16, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, input_rate) == 24, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, frame_period) == 32, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, configuration) == 48, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, configuration_size) == 56, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, width) == 152, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, height) == 156, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, pixel_aspect) == 160, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, display_aspect) == 164, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, sample_size) == 168, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, profile) == 172, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, channels) == 174, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, language) == 176, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, timecode_flags) == 180, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, timecode_fps) == 188, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, name) == 192, "stream information layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_info, text) == 200, "stream information layout");

/* Push requests a host sends through the aux_request slot of a stream added with
 * mp4MuxAddStream, as bs->aux_request(bs, 0, id, record, size). Each returns 0, or 0xFFFFFFFF
 * once the muxer has failed; after a failure every request returns 0xFFFFFFFF. Unknown ids
 * return 0. The byte-count requests (0x000F0001, 0x000F0002, 0x0F000000, 0x0F001000,
 * 0x0F001002) tell how many bytes the host has made available in the stream itself; the
 * library takes them through request and advance and writes the output that is ready.
 * MP4MUX_PUSH_END_OF_INPUT ends the input; it fails while no output is ready (after
 * mp4MuxInitStream: before the first pushed data). mp4MuxDone ends the inputs not ended yet. */
#define MP4MUX_PUSH_SAMPLE 0x000C0012u         /* mp4_data_record */
#define MP4MUX_PUSH_STREAM_INFO 0x000C0014u    /* mp4_stream_info */
#define MP4MUX_PUSH_SETTINGS 0x000C0015u       /* mp4_m_settings */
#define MP4MUX_PUSH_RESET 0x000C0016u
#define MP4MUX_PUSH_STATISTICS 0x000C0017u
#define MP4MUX_PUSH_OUTPUT 0x000C0018u         /* bufstream_tt* */
#define MP4MUX_PUSH_START_OUTPUT 0x000C0019u
#define MP4MUX_PUSH_BYTES_AT_27MHZ 0x000F0001u /* mp4_push_bytes_at_27mhz */
#define MP4MUX_PUSH_BYTES_AT_27MHZ_SHORT 0x000F0002u /* mp4_push_bytes_at_27mhz_short */
#define MP4MUX_PUSH_END_OF_INPUT 0x000F0080u
#define MP4MUX_PUSH_BYTES_100NS 0x0F000000u    /* mp4_push_bytes_100ns */
#define MP4MUX_PUSH_BYTES_27MHZ 0x0F001000u    /* mp4_push_bytes_27mhz */
#define MP4MUX_PUSH_SUBSAMPLES 0x0F001002u     /* mp4_subsample_record, size 160 */
#define MP4MUX_PUSH_DESCRIPTION 0x2F000001u    /* 43-byte packed stream description */
#define MP4MUX_PUSH_HOLD_FLAG 0x30000000u      /* uint32_t out; size argument = stream ID */

/* 0x000F0001: bytes written to the stream and their 27 MHz start time. */
typedef struct mp4_push_bytes_at_27mhz {
  uint32_t bytes;
  uint8_t reserved_04[0x18 - 0x04];
  int64_t time;                  /* 0x18 */
} mp4_push_bytes_at_27mhz;
MP4MUX_STATIC_ASSERT(offsetof(mp4_push_bytes_at_27mhz, time) == 0x18, "push record layout");

/* 0x000F0002: the same with the time at offset 8. */
typedef struct mp4_push_bytes_at_27mhz_short {
  uint32_t bytes;
  uint32_t reserved_04;
  int64_t time;                  /* 0x08 */
} mp4_push_bytes_at_27mhz_short;
MP4MUX_STATIC_ASSERT(offsetof(mp4_push_bytes_at_27mhz_short, time) == 0x08, "push record layout");

/* 0x0F000000: bytes with start and stop in 100-ns units. */
typedef struct mp4_push_bytes_100ns {
  int64_t start;
  int64_t stop;
  uint32_t bytes;                /* 0x10 */
} mp4_push_bytes_100ns;
MP4MUX_STATIC_ASSERT(offsetof(mp4_push_bytes_100ns, bytes) == 0x10, "push record layout");

/* 0x0F001000: bytes with start and stop in 27 MHz ticks. */
typedef struct mp4_push_bytes_27mhz {
  int64_t start;
  int64_t stop;
  int32_t bytes;                 /* 0x10 */
} mp4_push_bytes_27mhz;
MP4MUX_STATIC_ASSERT(offsetof(mp4_push_bytes_27mhz, bytes) == 0x10, "push record layout");

/* mp4MuxAuxInfo id 3 (size argument 70): finds the stream ID of an input by its stream or
 * by the beginning of its file name. stream_id is written only when an input matches (the
 * last one added wins); with another size nothing is written. */
#define MP4MUX_AUX_STREAM_LOOKUP 3u
#define MP4MUX_AUX_STREAM_LOOKUP_SIZE 70u
typedef struct mp4_stream_lookup {
  bufstream_tt* stream;          /* 0x00: or null */
  const char* name;              /* 0x08: or null */
  uint32_t stream_id;            /* 0x10: out */
} mp4_stream_lookup;
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_lookup, name) == 8, "stream lookup layout");
MP4MUX_STATIC_ASSERT(offsetof(mp4_stream_lookup, stream_id) == 16, "stream lookup layout");

/* ---- Exported functions ----------------------------------------------------------- */

typedef struct mp4_m_settings mp4_m_settings;
/* Opaque muxer handle: created by mp4MuxNew, released by mp4MuxFree. */
typedef struct MuxHandle MuxHandle;
typedef struct mp4_stream_options mp4_stream_options;

/* Zeroes *s and fills it from a preset. Returns the preset's description, a static text the
 * host does not free, or null when s is null. */
MP4MUX_API const char* mp4MuxDefaults(mp4_m_settings* s, int32_t preset);
/* Checks the value ranges of *s (get_rc may be null; only its "err_printf" is used). Returns
 * 0 when valid, 1 otherwise. 0 does not promise that mp4MuxNew accepts the output mode. */
MP4MUX_API int32_t mp4MuxChkSettings(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s);
/* Creates a muxer from *s (copied). Returns null when s is null or invalid, when the output
 * mode is not supported, when output_path (atom_ordering 1) is not UTF-8, or when memory
 * runs out. The host releases the handle with mp4MuxFree. */
MP4MUX_API MuxHandle* mp4MuxNew(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s);
/* Adds an input file by name (opt may be null). The file is opened now and closed by
 * mp4MuxDone; the name is copied. A handle takes at most 32 inputs of all kinds. Returns 0,
 * or 1. */
MP4MUX_API int32_t mp4MuxAddFile(MuxHandle* h, const mp4_stream_options* opt, const char* file_name);
/* Adds a host stream the library reads during mp4Mux. The stream stays the host's and must
 * live until mp4MuxDone has returned. Returns 0, or 1. */
MP4MUX_API int32_t mp4MuxAddFileBS(MuxHandle* h, const mp4_stream_options* opt, bufstream_tt* bs);
/* Adds a host stream the host pushes data through (see the push requests). Its aux_request
 * and owner slots are the library's until mp4MuxDone puts them back; the stream must live
 * until then. Returns 0, or 1. */
MP4MUX_API int32_t mp4MuxAddStream(MuxHandle* h, const mp4_stream_options* opt, bufstream_tt* bs);
/* Creates (or truncates) the output file; the library closes it in mp4MuxDone. Replaces an
 * output named before. Returns 0, or 1. */
MP4MUX_API int32_t mp4MuxInitFile(MuxHandle* h, int32_t reserved, const char* file_name);
/* Writes the output to a host stream; the host closes it after mp4MuxDone. Returns 0, 1 for a
 * null handle, 2 for a null stream. */
MP4MUX_API int32_t mp4MuxInitFileBS(MuxHandle* h, int32_t reserved, bufstream_tt* bs);
/* As mp4MuxInitFileBS for pushed inputs: the output becomes ready with the first pushed data.
 * Returns 0, or 1. */
MP4MUX_API int32_t mp4MuxInitStream(MuxHandle* h, int32_t reserved, bufstream_tt* bs);
/* Runs the whole mux of file and host-stream inputs: reads every input to its end and
 * writes the output. Call once, after the inputs and the output are given. Returns 0 when the
 * output is complete, 1 on failure, when yield stopped the run, when no input was added, or
 * when no output is ready (silently). After a failure, call mp4MuxDone with abort 1. */
MP4MUX_API int32_t mp4Mux(MuxHandle* h);
/* Ends the run: with abort 0, ends the pushed inputs and writes the rest of the output; then
 * closes the inputs and output the library opened (host streams are left to the host) and
 * drops every input and the output from the handle, which is then as mp4MuxNew made it.
 * Returns 0 when the output is complete, else 1, also always when abort is non-zero or the run
 * had failed. */
MP4MUX_API int32_t mp4MuxDone(MuxHandle* h, int32_t abort);
/* Releases the handle (null is ignored). Without a preceding mp4MuxDone it aborts the run
 * first, as mp4MuxDone(h, 1). Freeing the same handle twice is undefined, as for free(). */
MP4MUX_API void mp4MuxFree(MuxHandle* h);
/* Extra information for the muxer, by id: 1 required metadata, 2 a metadata item, 4 asset
 * information (buffer of size bytes, read during the call), MP4MUX_AUX_STREAM_LOOKUP. Returns
 * 0, non-zero for a null handle or buffer or a refused item; unknown ids return 0. */
MP4MUX_API int32_t mp4MuxAuxInfo(MuxHandle* h, int32_t reserved, uint32_t id, void* buffer, uint32_t size);
/* Id 1 gives the information function (mp4mux_info_fn); other ids give null. Needs no handle. */
MP4MUX_API void* mp4MuxGetAPIExt(uint32_t id);

/* ---- Common Encryption ---------------------------------------------------------------- */

/* A host encrypts its output by creating a provider with drmCreateEncryptionProvider before
 * mp4MuxNew, putting the address of the returned handle into mp4_m_settings.encryption_provider
 * and selecting fragmented DECE CFF output (format type 3, stream compatibility 9). Keys,
 * key identifiers and IVs come from the host's callbacks at run time; the library keeps
 * them only as long as a track needs them and never prints them. The provider is freed with
 * drmFreeEncryptionProvider after mp4MuxFree. */
#define DRM_SCHEME_CENC 0u        /* Common Encryption: NAL units clear for 5 bytes */
#define DRM_SCHEME_ULTRAVIOLET 1u /* NAL units under 112 bytes clear, the rest from 96 + n mod 16 */

/* Key record the host fills for a track (53 bytes, no padding). */
#pragma pack(push, 1)
typedef struct drm_key_record {
  uint32_t isEncrypted; /* 0: the track stays clear */
  uint8_t ivSize;       /* 8 or 16 */
  uint8_t iv[16];       /* with ivSize 8 only bytes 0-7 are the IV */
  uint8_t kid[16];      /* key identifier, not all zero */
  uint8_t key[16];      /* AES-128 content key */
} drm_key_record;
#pragma pack(pop)
MP4MUX_STATIC_ASSERT(sizeof(drm_key_record) == 53, "drm_key_record layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_key_record, iv) == 5, "drm_key_record layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_key_record, kid) == 21, "drm_key_record layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_key_record, key) == 37, "drm_key_record layout");

/* The track the library asks a key for: stream type 10 is H.264 video. */
typedef struct drm_track_info {
  uint32_t stream_type;
  uint32_t track_id;
} drm_track_info;
MP4MUX_STATIC_ASSERT(sizeof(drm_track_info) == 8, "drm_track_info layout");

/* One clear/protected pair of a sample's sub-samples. */
typedef struct drm_subsample_pair {
  uint32_t clearBytes;
  uint32_t protectedBytes;
} drm_subsample_pair;

/* What an applier reports for a finished sample. */
typedef struct drm_unit_info {
  uint8_t* data;                  /* the encrypted sample, valid until the next call */
  uint32_t size;                  /* sample length */
  uint32_t count;                 /* number of pairs; 0: the sample is protected whole */
  drm_subsample_pair* pairs;      /* freed by the applier's release_unit_info */
  drm_key_record* keyRecord;      /* the record the sample was encrypted with (its IV) */
} drm_unit_info;

/* A host's own applier: four functions, each called with the table's address first.
 * process_unit gets the sample in phases: 0 sample bytes, 1 open a sub-sample, 2 end of
 * sample (fill out), 3 sync sample; release is called once when the library lets go. */
typedef struct drm_host_applier drm_host_applier;
struct drm_host_applier {
  int32_t (*process_unit)(drm_host_applier* self, const uint8_t* data, uint32_t size, uint32_t phase,
                          drm_unit_info* out);
  int32_t (*release_unit_info)(drm_host_applier* self, drm_unit_info* info);
  int32_t (*get_track_key_info)(drm_host_applier* self, drm_key_record** out);
  void (*release)(drm_host_applier* self);
};

/* Asked once per track. *record points at a zeroed record the host fills in place; the host
 * may instead set *host_applier to an applier of its own (and still fill the record). 0 on
 * success; a record with isEncrypted 0 leaves the track clear and asks again next time. */
typedef int32_t (*drm_track_key_fn)(void* context, const drm_track_info* track, drm_key_record** record,
                                    drm_host_applier** host_applier);
/* Called in every phase of every sample (may be null). *next points at a record zeroed but
 * for isEncrypted; a new IV given there applies from the next sample on. Any other change
 * (key, KID, IV size, isEncrypted) fails the sample: it cannot be signalled. */
typedef int32_t (*drm_unit_key_fn)(const drm_track_info* track, uint32_t phase, drm_key_record** next);

/* Protection system of the 'pssh' box; read once when the provider is created. */
#pragma pack(push, 4)
typedef struct drm_system_info {
  uint8_t system_id[16]; /* 0x00 */
  const uint8_t* data;   /* 0x10: system specific data, or null */
  uint32_t size;         /* 0x18 */
} drm_system_info;

typedef struct drm_encryption_config {
  uint32_t scheme;                     /* 0x000: DRM_SCHEME_CENC or DRM_SCHEME_ULTRAVIOLET */
  char base_location[256];             /* 0x004 */
  char purchase_location[256];         /* 0x104 */
  const drm_system_info* system_info;  /* 0x204: required */
  drm_track_key_fn track_key;          /* 0x20C: required */
  drm_unit_key_fn unit_key;            /* 0x214: may be null */
} drm_encryption_config;
#pragma pack(pop)
MP4MUX_STATIC_ASSERT(sizeof(drm_system_info) == 28, "drm_system_info layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_system_info, data) == 16, "drm_system_info layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_system_info, size) == 24, "drm_system_info layout");
MP4MUX_STATIC_ASSERT(sizeof(drm_encryption_config) == 540, "drm_encryption_config layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_encryption_config, purchase_location) == 260, "drm_encryption_config layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_encryption_config, system_info) == 516, "drm_encryption_config layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_encryption_config, track_key) == 524, "drm_encryption_config layout");
MP4MUX_STATIC_ASSERT(offsetof(drm_encryption_config, unit_key) == 532, "drm_encryption_config layout");

/* Creates a provider from config (copied); null for a null config, an unknown scheme, a
 * missing system_info or track_key, or no memory. */
MP4MUX_API void* drmCreateEncryptionProvider(const drm_encryption_config* config);
/* Frees a provider with its appliers; null is ignored. */
MP4MUX_API void drmFreeEncryptionProvider(void* provider);

#ifdef __cplusplus
}
#endif

#endif /* MP4MUX_H */
