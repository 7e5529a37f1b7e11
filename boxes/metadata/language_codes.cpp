/*
 * Looks a language code up in a constant table by a linear scan and returns a pointer into the
 * matching row. The table is static data, so the returned text lasts as long as the program and
 * the caller must not free it. No state is kept between calls, so lookups need no setup and no
 * order. The subtitle entry of the track metadata document writes the raw three letters when the
 * answer is null.
 */
#include "boxes/metadata/language_codes.h"

#include <cstring>

namespace mp4box {
namespace {

// The letters sit inside the row itself, not behind pointers, so a returned `two` points straight
// into the table.
struct LanguagePair {
  // Three letters and the terminating zero, which the lookup compares too; a longer literal in the
  // table would not compile.
  char three[4];
  // Two letters and their zero, so the array can be handed out as an ordinary C string.
  char two[3];
};

// Every ISO 639-2 language that has an ISO 639-1 code, in the order of the two-letter code;
// the twenty languages with a bibliographic code appear under both codes (terminology first).
constexpr LanguagePair kLanguages[] = {
    {"aar", "aa"}, {"abk", "ab"}, {"ave", "ae"}, {"afr", "af"}, {"aka", "ak"}, {"amh", "am"},
    {"arg", "an"}, {"ara", "ar"}, {"asm", "as"}, {"ava", "av"}, {"aym", "ay"}, {"aze", "az"},
    {"bak", "ba"}, {"bel", "be"}, {"bul", "bg"}, {"bih", "bh"}, {"bis", "bi"}, {"bam", "bm"},
    {"ben", "bn"}, {"bod", "bo"}, {"tib", "bo"}, {"bre", "br"}, {"bos", "bs"}, {"cat", "ca"},
    {"che", "ce"}, {"cha", "ch"}, {"cos", "co"}, {"cre", "cr"}, {"ces", "cs"}, {"cze", "cs"},
    {"chu", "cu"}, {"chv", "cv"}, {"cym", "cy"}, {"wel", "cy"}, {"dan", "da"}, {"deu", "de"},
    {"ger", "de"}, {"div", "dv"}, {"dzo", "dz"}, {"ewe", "ee"}, {"ell", "el"}, {"gre", "el"},
    {"eng", "en"}, {"epo", "eo"}, {"spa", "es"}, {"est", "et"}, {"eus", "eu"}, {"baq", "eu"},
    {"fas", "fa"}, {"per", "fa"}, {"ful", "ff"}, {"fin", "fi"}, {"fij", "fj"}, {"fao", "fo"},
    {"fra", "fr"}, {"fre", "fr"}, {"fry", "fy"}, {"gle", "ga"}, {"gla", "gd"}, {"glg", "gl"},
    {"grn", "gn"}, {"guj", "gu"}, {"glv", "gv"}, {"hau", "ha"}, {"heb", "he"}, {"hin", "hi"},
    {"hmo", "ho"}, {"hrv", "hr"}, {"hat", "ht"}, {"hun", "hu"}, {"hye", "hy"}, {"arm", "hy"},
    {"her", "hz"}, {"ina", "ia"}, {"ind", "id"}, {"ile", "ie"}, {"ibo", "ig"}, {"iii", "ii"},
    {"ipk", "ik"}, {"ido", "io"}, {"isl", "is"}, {"ice", "is"}, {"ita", "it"}, {"iku", "iu"},
    {"jpn", "ja"}, {"jav", "jv"}, {"kat", "ka"}, {"geo", "ka"}, {"kon", "kg"}, {"kik", "ki"},
    {"kua", "kj"}, {"kaz", "kk"}, {"kal", "kl"}, {"khm", "km"}, {"kan", "kn"}, {"kor", "ko"},
    {"kau", "kr"}, {"kas", "ks"}, {"kur", "ku"}, {"kom", "kv"}, {"cor", "kw"}, {"kir", "ky"},
    {"lat", "la"}, {"ltz", "lb"}, {"lug", "lg"}, {"lim", "li"}, {"lin", "ln"}, {"lao", "lo"},
    {"lit", "lt"}, {"lub", "lu"}, {"lav", "lv"}, {"mlg", "mg"}, {"mah", "mh"}, {"mri", "mi"},
    {"mao", "mi"}, {"mkd", "mk"}, {"mac", "mk"}, {"mal", "ml"}, {"mon", "mn"}, {"mar", "mr"},
    {"msa", "ms"}, {"may", "ms"}, {"mlt", "mt"}, {"mya", "my"}, {"bur", "my"}, {"nau", "na"},
    {"nob", "nb"}, {"nde", "nd"}, {"nep", "ne"}, {"ndo", "ng"}, {"nld", "nl"}, {"dut", "nl"},
    {"nno", "nn"}, {"nor", "no"}, {"nbl", "nr"}, {"nav", "nv"}, {"nya", "ny"}, {"oci", "oc"},
    {"oji", "oj"}, {"orm", "om"}, {"ori", "or"}, {"oss", "os"}, {"pan", "pa"}, {"pli", "pi"},
    {"pol", "pl"}, {"pus", "ps"}, {"por", "pt"}, {"que", "qu"}, {"roh", "rm"}, {"run", "rn"},
    {"ron", "ro"}, {"rum", "ro"}, {"rus", "ru"}, {"kin", "rw"}, {"san", "sa"}, {"srd", "sc"},
    {"snd", "sd"}, {"sme", "se"}, {"sag", "sg"}, {"sin", "si"}, {"slk", "sk"}, {"slo", "sk"},
    {"slv", "sl"}, {"smo", "sm"}, {"sna", "sn"}, {"som", "so"}, {"sqi", "sq"}, {"alb", "sq"},
    {"srp", "sr"}, {"ssw", "ss"}, {"sot", "st"}, {"sun", "su"}, {"swe", "sv"}, {"swa", "sw"},
    {"tam", "ta"}, {"tel", "te"}, {"tgk", "tg"}, {"tha", "th"}, {"tir", "ti"}, {"tuk", "tk"},
    {"tgl", "tl"}, {"tsn", "tn"}, {"ton", "to"}, {"tur", "tr"}, {"tso", "ts"}, {"tat", "tt"},
    {"twi", "tw"}, {"tah", "ty"}, {"uig", "ug"}, {"ukr", "uk"}, {"urd", "ur"}, {"uzb", "uz"},
    {"ven", "ve"}, {"vie", "vi"}, {"vol", "vo"}, {"wln", "wa"}, {"wol", "wo"}, {"xho", "xh"},
    {"yid", "yi"}, {"yor", "yo"}, {"zha", "za"}, {"zho", "zh"}, {"chi", "zh"}, {"zul", "zu"},
};

}  // namespace

// The first matching row ends the scan. Different codes may share an answer: "deu" and "ger" stand
// in separate rows and both give "de".
const char* ConvertLanguageCode(const char* code) {
  // The comparison below would read through a null pointer, so null has to be answered first.
  if (!code) return nullptr;
  // The whole text must match, terminator included.
  for (const LanguagePair& pair : kLanguages) {
    // The size is 4, so "engl" fails against "eng" at the fourth byte. A short code such as "en"
    // fails at its own zero, and nothing behind that zero is read.
    if (std::strncmp(code, pair.three, sizeof(pair.three)) == 0) return pair.two;
  }
  // Codes without a row, such as "und", end here; the fallback is left to the caller.
  return nullptr;
}

}  // namespace mp4box
