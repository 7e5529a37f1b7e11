// Visitors over the stream buffers and their parsers: the buffers manager uses them to hand
// stream-wide values (such as the video frame duration) to the objects that need them.
#pragma once

class CMP4StreamParserQV_LPCM;
class CMP4StreamParserWave;
class CMP4StreamParserBase;
class CMP4Buffer;

class IVisitor {
 public:
  // Implemented by every object a visitor can visit; Accept calls the matching Visit.
  class IVisitDispatch {
   public:
    virtual void Accept(IVisitor& visitor) = 0;
    virtual ~IVisitDispatch() = default;
  };

  virtual void VisitLpcmParser(CMP4StreamParserQV_LPCM& parser) = 0;
  virtual void VisitWaveParser(CMP4StreamParserWave& parser) = 0;
  virtual void VisitParser(CMP4StreamParserBase& parser) = 0;
  virtual void VisitBuffer(CMP4Buffer& buffer) = 0;
  virtual ~IVisitor() = default;
};

// A visitor that passes by everything; visitors derive from it and handle what they need.
class CVisitor : public IVisitor {
 public:
  void VisitLpcmParser(CMP4StreamParserQV_LPCM&) override {}
  void VisitWaveParser(CMP4StreamParserWave&) override {}
  void VisitParser(CMP4StreamParserBase&) override {}
  void VisitBuffer(CMP4Buffer&) override {}
};
