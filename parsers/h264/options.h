// Which NAL units of an H.264 access unit go into its sample, by the stream options.
#pragma once

#include "parsers/h264/nal_item.h"

class CParserCallBack;

struct H264NalOptions {
  bool keepParameterSets = true;
  bool keepDelimiters = true;
  bool removeSei = false;
  bool removeFiller = false;

  static H264NalOptions FromOwner(CParserCallBack& owner);
  // Without keepParameterSets only repeats of the sample entry's sets are dropped: a new or
  // changed set stays in its sample, so the pictures after it can still be decoded.
  bool Keeps(const H264NalItem& item) const;
};
