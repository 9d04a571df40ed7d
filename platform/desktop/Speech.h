// Reading a text aloud. The voice is an interface, so that the program uses
// the speech synthesizer and the tests a voice of their own.
#pragma once

#include <memory>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"

VX_DECLARE_EXCEPTION(ESpeechError, Exception);

class TSpeechVoice {
public:
  virtual ~TSpeechVoice() = default;
  // Returns once the text has been spoken.
  virtual void Speak(const WideString& Text) = 0;
};

// The synthesizer's voice through the default sound output; raises
// ESpeechError when the synthesizer cannot start.
std::unique_ptr<TSpeechVoice> NewSynthesizerVoice();
