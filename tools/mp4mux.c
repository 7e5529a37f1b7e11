/* Sample host of the multiplexer library: muxes elementary streams into one MP4 file.
 * Uses only the public header. */
#include <ctype.h>
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "cenc_keys.h"
#include "mp4mux.h"

enum { EXIT_USAGE = 2 };

static const char kUsage[] =
    "usage: mp4mux [options] -o OUTPUT INPUT...\n"
    "       mp4mux --list-presets | --version | --help\n"
    "options:\n"
    "  -o OUTPUT            output file\n"
    "  -p, --preset N       preset number, decimal or 0x hexadecimal (default 0)\n"
    "  --fragmented         write a fragmented file\n"
    "  --moov-first         place the movie box in front of the media data\n"
    "  --time-control       keep audio gapless and video in step with it (buffering mode 1)\n"
    "  --cenc FILE          encrypt with the keys of FILE (fragmented DECE CFF output)\n"
    "  --dece-metadata FILE the required-metadata document of DECE CFF output\n"
    "  -q                   no progress output\n";

/* Preset numbers --list-presets shows. */
static const int32_t kPresets[] = {
    MP4MUX_PRESET_DEFAULT,          MP4MUX_PRESET_3GP,             MP4MUX_PRESET_MJ2,
    MP4MUX_PRESET_QT,               MP4MUX_PRESET_SONY_PCM,        MP4MUX_PRESET_FLASH,
    MP4MUX_PRESET_IPHONE,           MP4MUX_PRESET_AVCHD_2800,      MP4MUX_PRESET_BLURAY_3000,
    MP4MUX_PRESET_BLURAY_3001,      MP4MUX_PRESET_PSP_4000,        MP4MUX_PRESET_PSP_4001,
    MP4MUX_PRESET_PSP_4002,         MP4MUX_PRESET_IPOD_5000,       MP4MUX_PRESET_IPOD_5001,
    MP4MUX_PRESET_IPOD_5010,        MP4MUX_PRESET_3GP_6000,        MP4MUX_PRESET_ISMA_6200,
    MP4MUX_PRESET_SMOOTH_6300,      MP4MUX_PRESET_SMOOTH_6301,     MP4MUX_PRESET_SMOOTH_6302,
    MP4MUX_PRESET_MJ2_7102,         MP4MUX_PRESET_SONY_PCM_10100,  MP4MUX_PRESET_SONY_PCM_10101,
    MP4MUX_PRESET_SONY_PCM_10102,   MP4MUX_PRESET_SONY_PCM_10103,  MP4MUX_PRESET_SONY_PCM_10104,
    MP4MUX_PRESET_SONY_PCM_10105,   MP4MUX_PRESET_SONY_PCM_10110,  MP4MUX_PRESET_SONY_PCM_10111,
    MP4MUX_PRESET_SONY_PCM_10112,   MP4MUX_PRESET_SONY_PCM_10113,  MP4MUX_PRESET_SONY_PCM_10114,
    MP4MUX_PRESET_SONY_PCM_10115,   MP4MUX_PRESET_SONY_PCM_10116,  MP4MUX_PRESET_SONY_PCM_10117,
    MP4MUX_PRESET_FLASH_11010,      MP4MUX_PRESET_FLASH_11011,     MP4MUX_PRESET_SILVERLIGHT_12000,
};

/* What the command line asks for. */
typedef struct MuxOptions {
  const char* output;
  const char* const* inputs;
  int input_count;
  int32_t preset;
  int fragmented;
  int moov_first;
  int time_control;
  int quiet;
  const char* cenc_keys; /* the key file of --cenc, or null */
  const char* dece_metadata; /* the document file of --dece-metadata, or null */
} MuxOptions;

/* Library errors and warnings go to stderr, each on a line of its own. */
static void PrintLine(const char* format, ...) {
  char text[4096];
  size_t length;
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  length = strlen(text);
  fputs(text, stderr);
  if (length == 0 || text[length - 1] != '\n') fputc('\n', stderr);
}

/* Progress overwrites one line of stderr. */
static void PrintProgress(int32_t level, const char* format, ...) {
  va_list args;
  (void)level;
  fputc('\r', stderr);
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

/* Set by SIGINT or SIGTERM; the library's next yield then stops the run, which fails and
 * removes its output like any other failed run. */
static volatile sig_atomic_t g_stop_requested = 0;

static void RequestStop(int signal_number) {
  (void)signal_number;
  g_stop_requested = 1;
}

static int32_t YieldUnlessStopped(void) { return g_stop_requested ? 1 : 0; }

/* The library asks for host functions by name. ISO C converts a function pointer to an
 * object pointer only through its bytes. */
static void* GetQuietResource(const char* name) {
  mp4mux_printf_fn print = PrintLine;
  mp4mux_yield_fn yield = YieldUnlessStopped;
  void* p = NULL;
  if (strcmp(name, "err_printf") == 0 || strcmp(name, "wrn_printf") == 0) {
    memcpy(&p, &print, sizeof(p));
  } else if (strcmp(name, "yield") == 0) {
    memcpy(&p, &yield, sizeof(p));
  }
  return p;
}

/* As GetQuietResource, with progress. */
static void* GetResource(const char* name) {
  mp4mux_prg_printf_fn progress = PrintProgress;
  void* p = NULL;
  if (strcmp(name, "prg_printf") != 0) return GetQuietResource(name);
  memcpy(&p, &progress, sizeof(p));
  return p;
}

/* Decimal or 0x-prefixed hexadecimal, non-negative and within int32_t. */
static int ParsePreset(const char* text, int32_t* preset) {
  int hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = NULL;
  unsigned long value;
  if (hex) text += 2;
  if (!(hex ? isxdigit((unsigned char)text[0]) : isdigit((unsigned char)text[0]))) return 0;
  value = strtoul(text, &end, hex ? 16 : 10);
  if (*end != '\0' || value > INT32_MAX) return 0;
  *preset = (int32_t)value;
  return 1;
}

static int PrintVersion(void) {
  void* api = mp4MuxGetAPIExt(1);
  mp4mux_info_fn info = NULL;
  char version[11] = {0};
  char platform[15] = {0};
  memcpy(&info, &api, sizeof(info));
  if (info == NULL || info(4, version) != 0 || info(5, platform) != 0) {
    fputs("mp4mux: the library gives no version information\n", stderr);
    return 1;
  }
  printf("mp4mux %s (%s)\n", version, platform);
  return 0;
}

static int ListPresets(void) {
  size_t i;
  for (i = 0; i < sizeof(kPresets) / sizeof(kPresets[0]); ++i) {
    mp4_m_settings settings;
    const char* text = mp4MuxDefaults(&settings, kPresets[i]);
    const int valid = mp4MuxChkSettings(NULL, &settings) == 0;
    printf("0x%05X  %-32s %s\n", (unsigned)kPresets[i], text, valid ? "valid" : "invalid");
  }
  return 0;
}

/* The regular file the library created for the output, so that a failed run removes that file
 * and nothing else (never a device, a FIFO, or a file put in its place since). */
typedef struct CreatedOutput {
  int known;
  dev_t device;
  ino_t inode;
} CreatedOutput;

static CreatedOutput NoteCreatedOutput(const char* path) {
  CreatedOutput created = {0, 0, 0};
  struct stat info;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) {
    created.known = 1;
    created.device = info.st_dev;
    created.inode = info.st_ino;
  }
  return created;
}

static void RemoveCreatedOutput(const char* path, const CreatedOutput* created) {
  struct stat info;
  if (!created->known || stat(path, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_dev != created->device || info.st_ino != created->inode) {
    return;
  }
  if (remove(path) != 0) {
    fprintf(stderr, "mp4mux: cannot remove the unfinished output \"%s\": %s\n", path, strerror(errno));
  }
}

/* Hands the required-metadata document of the file at path to the muxer; 0 on success. */
static int SetRequiredMetadata(MuxHandle* handle, const char* path) {
  FILE* file;
  char* text = NULL;
  long size = -1;
  int failed = 1;
  errno = 0;
  file = fopen(path, "rb");
  if (file != NULL && fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  if (size >= 0 && size <= INT32_MAX && fseek(file, 0, SEEK_SET) == 0) text = (char*)malloc((size_t)size + 1);
  if (text != NULL && fread(text, 1, (size_t)size, file) == (size_t)size) {
    failed = mp4MuxAuxInfo(handle, 0, 1, text, (uint32_t)size) != 0;
  } else {
    fprintf(stderr, "mp4mux: cannot read \"%s\": %s\n", path, errno != 0 ? strerror(errno) : "read failed");
  }
  free(text);
  if (file != NULL) fclose(file);
  return failed;
}

/* Muxes the inputs into the output file; 0 on success. A run that fails or is stopped by
 * SIGINT or SIGTERM removes the output file once the library has created it, so no partial
 * file is left; an output the library refused to open (it may be one of the inputs) is not
 * touched. */
static int Mux(const MuxOptions* options) {
  mp4mux_get_rc_fn get_rc = options->quiet ? GetQuietResource : GetResource;
  mp4_m_settings settings;
  MuxHandle* handle;
  int failed = 0;
  CreatedOutput created = {0, 0, 0};
  void* provider = NULL;
  int i;
  signal(SIGINT, RequestStop);
  signal(SIGTERM, RequestStop);
  mp4MuxDefaults(&settings, options->preset);
  if (options->fragmented) settings.fragmented = 1;
  settings.output_file = options->output;
  if (options->moov_first) settings.atom_ordering = 1;
  if (options->time_control) settings.buffering_mode = 1;
  if (options->cenc_keys != NULL) {
    provider = CreateKeyFileProvider(options->cenc_keys);
    if (provider == NULL) return 1;
    settings.format_type = 3;
    settings.stream_compatibility = 9;
    settings.fragmented = 1;
    settings.encryption_provider = &provider;
  }
  handle = mp4MuxChkSettings(get_rc, &settings) == 0 ? mp4MuxNew(get_rc, &settings) : NULL;
  if (handle == NULL) {
    FreeKeyFileProvider(provider);
    return 1;
  }
  if (options->dece_metadata != NULL) failed = SetRequiredMetadata(handle, options->dece_metadata);
  for (i = 0; i < options->input_count && !failed; ++i) {
    failed = mp4MuxAddFile(handle, NULL, options->inputs[i]) != 0;
  }
  if (!failed) {
    failed = mp4MuxInitFile(handle, 0, options->output) != 0;
    if (!failed) created = NoteCreatedOutput(options->output);
  }
  if (!failed) {
    failed = mp4Mux(handle) != 0;
    if (!options->quiet) fputc('\n', stderr);
  }
  failed = mp4MuxDone(handle, failed) != 0 || failed;
  mp4MuxFree(handle);
  FreeKeyFileProvider(provider);
  if (g_stop_requested) fputs("mp4mux: stopped by a signal\n", stderr);
  if (failed) RemoveCreatedOutput(options->output, &created);
  return failed ? 1 : 0;
}

typedef enum Command { COMMAND_MUX, COMMAND_VERSION, COMMAND_LIST_PRESETS, COMMAND_HELP } Command;

/* Fills options (inputs has room for argc entries); null on success, else what is wrong. */
static const char* ParseCommandLine(int argc, char** argv, MuxOptions* options,
                                    const char** inputs, Command* command) {
  int only_inputs = 0;
  int i;
  *command = COMMAND_MUX;
  for (i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (only_inputs || arg[0] != '-' || arg[1] == '\0') {
      inputs[options->input_count++] = arg;
    } else if (strcmp(arg, "--") == 0) {
      only_inputs = 1;
    } else if (strcmp(arg, "--version") == 0) {
      *command = COMMAND_VERSION;
    } else if (strcmp(arg, "--list-presets") == 0) {
      *command = COMMAND_LIST_PRESETS;
    } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
      *command = COMMAND_HELP;
    } else if (strcmp(arg, "-o") == 0 || strcmp(arg, "-p") == 0 || strcmp(arg, "--preset") == 0 ||
               strcmp(arg, "--cenc") == 0 || strcmp(arg, "--dece-metadata") == 0) {
      if (i + 1 >= argc) return "an option needs a value";
      if (arg[1] == 'o') {
        options->output = argv[++i];
      } else if (arg[2] == 'c') {
        options->cenc_keys = argv[++i];
      } else if (arg[2] == 'd') {
        options->dece_metadata = argv[++i];
      } else if (!ParsePreset(argv[++i], &options->preset)) {
        return "the preset must be a decimal or 0x-prefixed number";
      }
    } else if (strcmp(arg, "--fragmented") == 0) {
      options->fragmented = 1;
    } else if (strcmp(arg, "--moov-first") == 0) {
      options->moov_first = 1;
    } else if (strcmp(arg, "--time-control") == 0) {
      options->time_control = 1;
    } else if (strcmp(arg, "-q") == 0) {
      options->quiet = 1;
    } else {
      return "unknown option";
    }
  }
  options->inputs = inputs;
  if (*command != COMMAND_MUX) return NULL;
  if (options->output == NULL || options->output[0] == '\0') {
    return "an output file must be named with -o";
  }
  if (options->input_count == 0) return "at least one input file is needed";
  return NULL;
}

int main(int argc, char** argv) {
  MuxOptions options;
  Command command;
  const char* problem;
  int result = 0;
  const char** inputs = (const char**)calloc((size_t)argc, sizeof(*inputs));
  if (inputs == NULL) {
    fputs("mp4mux: out of memory\n", stderr);
    return 1;
  }
  memset(&options, 0, sizeof(options));
  problem = ParseCommandLine(argc, argv, &options, inputs, &command);
  if (problem != NULL) {
    fprintf(stderr, "mp4mux: %s\n%s", problem, kUsage);
    result = EXIT_USAGE;
  } else if (command == COMMAND_VERSION) {
    result = PrintVersion();
  } else if (command == COMMAND_LIST_PRESETS) {
    result = ListPresets();
  } else if (command == COMMAND_HELP) {
    fputs(kUsage, stdout);
  } else {
    result = Mux(&options);
  }
  free(inputs);
  return result;
}
