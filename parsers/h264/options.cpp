/*
 * Turns the owner's stream options into a keep-or-drop answer for each classified NAL unit, so
 * that the decision needs only the item and the options read beforehand.
 */
#include "parsers/h264/options.h"

#include "parsers/framework/parser_callback.h"

H264NalOptions H264NalOptions::FromOwner(CParserCallBack& owner) {
  H264NalOptions options;
  options.keepParameterSets = owner.GetKeepPS() != 0;
  options.keepDelimiters = owner.GetKeepAUDelimiter() != 0;
  options.removeSei = owner.GetRemoveSEI() != 0;
  options.removeFiller = owner.GetRemoveFiller() != 0;
  return options;
}

bool H264NalOptions::Keeps(const H264NalItem& item) const {
  // A unit that is nothing but its start code has no payload to write, whatever its kind.
  if (item.size <= item.startCodeLength) return false;
  switch (item.kind) {
    case H264NalKind::kSps:
    case H264NalKind::kPps:
      return keepParameterSets || !item.repeatsSampleEntry;
    case H264NalKind::kAud:
      return keepDelimiters;
    case H264NalKind::kSei:
      return !removeSei;
    case H264NalKind::kFiller:
      return !removeFiller;
    case H264NalKind::kDropped:
      return false;
    default:
      return true;
  }
}
